/*
 * Waits for the X server's bell over a connection of its own. The constructor announces XKB, keeps
 * the extension's first event number and selects BellNotify; rang() then compares incoming events
 * with that number until one matches or the time is up.
 */
#include "BellWatcher.h"

// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <stdexcept>

namespace tessagrab::testing {

BellWatcher::BellWatcher(const std::string& displayName) : test_(displayName), connection_(test_.get())
{
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id);
    // XKB refuses a client's other requests until it has sent UseExtension, so this comes before
    // the selection below.
    const XcbReply<xcb_xkb_use_extension_reply_t> use(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    if (!xkb || !xkb->present || !use || !use->supported)
        throw std::runtime_error("the X server has no XKB");
    xkbFirstEvent_ = xkb->first_event;
    const XcbError error(xcb_request_check(
        connection_, xcb_xkb_select_events_checked(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                                   XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                                                   XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr)));
    if (error)
        throw std::runtime_error("cannot select XKB BellNotify");
}

bool BellWatcher::rang(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew from the fixed deadline on each pass, so unrelated events cannot prolong
        // the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const auto event = test_.nextEvent(std::max(left, std::chrono::milliseconds(0)));
        if (!event)
            return false;
        // XKB events share one response_type and differ only in xkbType. The mask drops the top
        // bit, which marks events sent with SendEvent.
        if ((event->response_type & 0x7f) == xkbFirstEvent_
            && reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(event.get())->xkbType == XCB_XKB_BELL_NOTIFY)
            return true;
    }
}

} // namespace tessagrab::testing
