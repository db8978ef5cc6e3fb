/*
 * Asks the X server's RandR extension for its monitors and turns the answer into a list of
 * Monitor. The version is checked first, and a server too old for the request gives one entry for
 * the whole screen. Names arrive as atoms that need a request each, so these are all sent before
 * the first reply is awaited.
 */
#include "x11/RandrMonitors.h"

#include "core/CaptureFailure.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <xcb/randr.h>

namespace tessagrab {

namespace {

bool hasMonitorList(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    XcbError error;
    const auto version = takeReply(xcb_randr_query_version_reply, c, xcb_randr_query_version(c, 1, 5), error);
    // Version 1.4 fails here, while 2.0 passes whatever its minor number.
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

} // namespace

std::vector<Monitor> randrMonitors(const XcbConnection& connection)
{
    xcb_connection_t* c = connection.get();
    const xcb_screen_t& screen = connection.screen();
    if (!hasMonitorList(c))
        return {Monitor{.name = "screen", .area = {0, 0, screen.width_in_pixels, screen.height_in_pixels},
                        .primary = true}};

    XcbError error;
    // The final 1 asks for active monitors only.
    const auto reply = takeReply(xcb_randr_get_monitors_reply, c, xcb_randr_get_monitors(c, connection.root(), 1),
                                 error);
    if (!reply)
        throw CaptureFailure("the X server refused the list of monitors: " + errorName(error.get()));

    std::vector<Monitor> monitors;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        monitors.push_back({.area = {info.x, info.y, info.width, info.height}, .primary = info.primary != 0});
        names.push_back(xcb_get_atom_name(c, info.name));
    }
    // All names asked at once, then collected.
    for (std::size_t i = 0; i < names.size(); ++i) {
        XcbError nameError;
        const auto name = takeReply(xcb_get_atom_name_reply, c, names[i], nameError);
        // A name that cannot be had leaves its monitor unnamed and does not fail the list. The
        // index fits because both vectors grew together.
        if (name)
            monitors[i].name.assign(xcb_get_atom_name_name(name.get()),
                                    static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
    return monitors;
}

} // namespace tessagrab
