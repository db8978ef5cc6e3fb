/*
 * Finds the screen's dots per inch in the Xft.dpi entry of the X resources, a text kept in a
 * property of the root window. screenDpi() fetches the text and dpiFromResources() parses it; a
 * missing or malformed entry ends in 96.
 */
#include "x11/ScreenDpi.h"

#include "x11/XcbHandles.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tessagrab {

namespace {

constexpr double defaultDpi = 96;

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<double> dpiFromResources(std::string_view resources)
{
    while (!resources.empty()) {
        const auto end = resources.find('\n');
        const std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const auto colon = line.find(':');
        std::string_view name = trimmed(line.substr(0, colon));
        if (name.starts_with('*'))
            name.remove_prefix(1); // a loose binding, as xrdb may write it
        // Without a colon the whole line was taken as the name, so a bare "Xft.dpi" is skipped
        // here.
        if (colon == std::string_view::npos || name != "Xft.dpi")
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The whole value must be a number: "120.5" passes, "96dpi" does not. The first Xft.dpi
        // line decides, and a bad one is not made good by a later one.
        if (error != std::errc{} || rest != value.data() + value.size() || !std::isfinite(dpi) || dpi <= 0)
            return std::nullopt;
        return dpi;
    }
    return std::nullopt;
}

double screenDpi(xcb_connection_t* connection, xcb_window_t root)
{
    // The length below counts units of four bytes: 16384 * 4 = 65536.
    XcbError error;
    // The resources are a few kilobytes at most; 64 KiB reads them whole.
    const auto reply = takeReply(xcb_get_property_reply, connection,
                                 xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                                                  16384),
                                 error);
    // A property that is not set still brings a reply, but with type None.
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8)
        return defaultDpi;
    const std::string_view resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return dpiFromResources(resources).value_or(defaultDpi);
}

} // namespace tessagrab
