#pragma once

#include "TestConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <string>

namespace tessagrab::testing {

// Sees the X bell ring: XKB BellNotify events on a connection of its own.
class BellWatcher {
public:
    explicit BellWatcher(const std::string& displayName);
    BellWatcher(const BellWatcher&) = delete;
    BellWatcher& operator=(const BellWatcher&) = delete;

    // True when a bell rang (since the last one counted) within `timeout`.
    bool rang(std::chrono::milliseconds timeout);

private:
    TestConnection test_;
    xcb_connection_t* connection_;
    std::uint8_t xkbFirstEvent_ = 0;
};

} // namespace tessagrab::testing
