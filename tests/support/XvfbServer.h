#pragma once

#include "ChildProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace tessagrab::testing {

// A private X server for one test binary: Xvfb on a free display, found by
// -displayfd, optionally with openbox as the window manager. Stopped, with the
// window manager, when the object goes away.
class XvfbServer {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        int depth = 24;
        bool windowManager = false;     // start openbox and wait until it manages the screen
        bool sharedMemory = true;       // false: Xvfb without MIT-SHM
        // true: the server runs in an IPC namespace of its own (unshare --ipc,
        // which needs root), so that it has MIT-SHM but cannot attach our
        // segments, as on a remote display.
        bool separateSharedMemory = false;
        // With windowManager: also wait until openbox maps a window of its
        // own, not only until it has published its check window; a window
        // mapped right after that may otherwise stay unmapped.
        bool windowsManaged = false;
        std::vector<std::string> extraArguments;
    };

    XvfbServer();
    explicit XvfbServer(Options options);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", to pass to clients or to put in DISPLAY.
    const std::string& displayName() const { return displayName_; }
    const Options& options() const { return options_; }
    // The server's process (in its own IPC namespace with separateSharedMemory).
    pid_t pid() const { return server_ ? server_->pid() : -1; }

    // Sets DISPLAY of this process to the server, for code that opens
    // $DISPLAY (Qt, the window's own connections).
    void exportDisplay() const;

private:
    void startServer();
    void startWindowManager();

    Options options_;
    std::string displayName_;
    // Declared in this order so that the window manager stops first.
    std::optional<ChildProcess> server_;
    std::optional<ChildProcess> windowManager_;
};

} // namespace tessagrab::testing
