#pragma once

#include "core/Rect.h"

#include <optional>
#include <string>

namespace tessagrab {

// The window that has the focus, as sway tells through its IPC socket.
struct FocusedWindow {
    Rect outer;       // with sway's border and title bar, in layout coordinates
    Rect content;     // what the program draws
    std::string name; // its title
};

// sway's IPC socket ($SWAYSOCK), asked one question per connection.
class SwayIpc {
public:
    // The socket that $SWAYSOCK names; nothing when it names none.
    static std::optional<SwayIpc> fromEnvironment();

    // Throws CaptureFailure when sway does not answer or no window has the focus.
    FocusedWindow focusedWindow() const;

private:
    explicit SwayIpc(std::string path) : path_(std::move(path)) {}
    std::string ask(std::uint32_t type, const std::string& payload) const;

    std::string path_;
};

} // namespace tessagrab
