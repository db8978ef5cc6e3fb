#pragma once

#include "TestConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessagrab::testing {

// A small X selection client of the test's own: asks an owner to convert a
// target (following INCR) and reads what it wrote, or takes part in the
// protocol by hand. One connection, one unmapped window; single-threaded.
class SelectionClient {
public:
    explicit SelectionClient(const std::string& displayName);
    SelectionClient(const SelectionClient&) = delete;
    SelectionClient& operator=(const SelectionClient&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t window() const { return window_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const std::string& name) const;
    std::string atomName(xcb_atom_t atom) const;

    struct Property {
        xcb_atom_t type = XCB_NONE;
        int format = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> words() const; // for format 32
    };

    // Converts `target` of `selection` into `property` on our window and
    // returns the value, the INCR transfer followed to its end; nothing when
    // the owner refused (property None). Throws std::runtime_error when no
    // answer comes within `timeout`.
    std::optional<Property> convert(const std::string& selection, const std::string& target,
                                    xcb_timestamp_t time = XCB_CURRENT_TIME,
                                    const std::string& property = "TESSAGRAB_TEST_PROPERTY",
                                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Writes a property on our window.
    void setProperty(const std::string& property, xcb_atom_t type, int format,
                     const void* data, std::uint32_t elements);
    // Reads (and with `remove`, deletes) a property of a window.
    std::optional<Property> readProperty(xcb_window_t window, xcb_atom_t property, bool remove);

    // Waits for an event the predicate accepts, throws on timeout. Other
    // events are dropped.
    using Event = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;
    Event waitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                  std::chrono::milliseconds timeout);

    // The window that owns `selection` now, or XCB_NONE.
    xcb_window_t owner(const std::string& selection);

private:
    TestConnection test_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
};

} // namespace tessagrab::testing
