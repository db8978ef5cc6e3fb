#pragma once

#include "TestConnection.h"

#include <xcb/xcb.h>

#include <string>

namespace tessagrab::testing {

// Plays the user during a marking of an area: waits until the overlay holds
// its grabs, then sends pointer and key events with xdotool.
class MarkingDriver {
public:
    explicit MarkingDriver(std::string displayName);
    MarkingDriver(const MarkingDriver&) = delete;
    MarkingDriver& operator=(const MarkingDriver&) = delete;

    // Returns once another client holds the keyboard grab, which the overlay
    // takes last. Throws std::runtime_error after ten seconds.
    void waitUntilGrabbed();

    // Runs xdotool with these words ("mousemove 10 20 mousedown 1 ...").
    // Throws std::runtime_error when it fails.
    void xdotool(const std::string& commands) const;

    // The number of mapped windows on the root: an overlay left behind shows here.
    int mappedTopLevels();

private:
    std::string displayName_;
    TestConnection test_;
    xcb_connection_t* probe_;
    xcb_window_t root_;
};

} // namespace tessagrab::testing
