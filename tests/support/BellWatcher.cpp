#include "BellWatcher.h"

// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <poll.h>
#include <stdexcept>

namespace tessagrab::testing {

BellWatcher::BellWatcher(const std::string& displayName) : connection_(xcb_connect(displayName.c_str(), nullptr))
{
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + displayName);
    }
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr), &std::free);
    if (!xkb || !xkb->present || !use || !use->supported) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X server has no XKB");
    }
    xkbFirstEvent_ = xkb->first_event;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_xkb_select_events_checked(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                                   XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                                                   XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr));
    if (error) {
        std::free(error);
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot select XKB BellNotify");
    }
}

BellWatcher::~BellWatcher()
{
    xcb_disconnect(connection_);
}

bool BellWatcher::rang(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const bool bell = (event->response_type & 0x7f) == xkbFirstEvent_ &&
                              reinterpret_cast<xcb_xkb_bell_notify_event_t*>(event)->xkbType == XCB_XKB_BELL_NOTIFY;
            std::free(event);
            if (bell)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0)
            return false;
    }
}

} // namespace tessagrab::testing
