#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

// A private headless sway for one test binary, optionally with XWayland.
// sway will not run as root, so it runs as nobody, with a runtime folder of
// its own that root's clients reach all the same. Stopped, with everything
// it started, and its folders removed when the object goes away.
class SwaySession {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        std::string background = "#3a6ea5";
        bool xwayland = false;             // start XWayland and let root's clients in
        std::vector<std::string> config;   // further lines of sway's configuration
    };

    SwaySession();
    explicit SwaySession(Options options);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::string& runtimeDir() const { return runtimeDir_; }
    const std::string& waylandDisplay() const { return waylandDisplay_; }  // "wayland-1"
    const std::string& swaySocket() const { return swaySocket_; }
    // XWayland's display, ":N"; empty without XWayland.
    const std::string& xDisplay() const { return xDisplay_; }
    const std::string& folder() const { return folder_; }                  // for the test's own files

    // XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK and DISPLAY of this session,
    // as "NAME=value" for programs the test starts.
    std::vector<std::string> environment() const;
    // Puts the same into this process's environment (and removes DISPLAY
    // without XWayland).
    void exportEnvironment() const;

    // Runs swaymsg with these arguments; throws std::runtime_error when it fails.
    std::string message(const std::vector<std::string>& arguments) const;
    // A further headless output; returns its name ("HEADLESS-2").
    std::string createOutput();

    // Ends sway at once (as a crash would), leaving the folders for the destructor.
    void kill();

private:
    void waitUntilReady();
    std::uint32_t cornerPixel() const;
    std::string logTail() const;
    // Makes XWayland's `socket` reachable as a free display of this machine.
    void publishDisplay(const std::string& socket);

    Options options_;
    std::string folder_;
    std::string runtimeDir_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::string xDisplay_;
    std::string displayLock_;  // what publishDisplay made, removed with sway
    std::string displayLink_;
    pid_t pid_ = -1;
};

} // namespace tessagrab::testing
