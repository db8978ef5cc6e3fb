#pragma once

#include <optional>
#include <string_view>

#include <xcb/xcb.h>

namespace tessagrab {

// The dots per inch that the desktop draws text at: Xft.dpi from the X
// resources that it puts on the root window (RESOURCE_MANAGER), as GNOME,
// KDE and xrdb do; a scaled desktop sets 192 for twice the size. 96 when
// there is none.
double screenDpi(xcb_connection_t* connection, xcb_window_t root);

// Xft.dpi in the text of the resources, one "name:\tvalue" a line; nothing
// when it is missing or not a positive number.
std::optional<double> dpiFromResources(std::string_view resources);

} // namespace tessagrab
