#pragma once

#include "backend/Backend.h"
#include "clipboard/AnnounceSchedule.h"

#include <memory>
#include <string>

namespace tessagrab {

// The Wayland clipboard through the wlroots data-control protocol, which
// lets a program set the selection without a focused surface of its own
// (the demo's windows are X windows). Offers image/png and image/bmp, served
// from a thread of its own on a connection of its own for as long as the
// object lives; the selection goes with it.
//
// Each new selection tells every clipboard client of the seat (clipboard
// managers among them, which then paste it at once) that the clipboard has
// changed. So, as on X11, the first picture is announced at once; later ones
// are served at once but announced on `schedule`'s time, once for a burst of
// captures. When another program takes the clipboard, pictures offered
// before that stay off it.
class DataControlClipboard final : public ClipboardService {
public:
    // Throws CaptureFailure when the compositor on `displayName` offers no
    // data-control or no seat.
    explicit DataControlClipboard(const std::string& displayName, AnnounceSchedule schedule = {});
    ~DataControlClipboard() override;

    void offer(Picture picture) override;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

} // namespace tessagrab
