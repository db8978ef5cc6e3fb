/*
 * Wraps one xcb connection: the constructor connects and picks the first screen, and the other
 * methods send requests over it or wait for its events. Replies are fetched with a null error
 * pointer, so a failed request shows as a null reply, which atom and rootPixels turn into an
 * exception.
 */
#include "TestConnection.h"

#include <poll.h>

#include <stdexcept>

namespace tessagrab::testing {

TestConnection::TestConnection(const std::string& displayName)
    : connection_(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr))
{
    // xcb_connect does not return null on failure but a connection in the error state, so this is
    // checked before the setup is read.
    if (xcb_connection_has_error(connection_.get()))
        throw std::runtime_error("cannot connect to the X server " + (displayName.empty() ? "of $DISPLAY" : displayName));
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
}

void TestConnection::sync() const
{
    // The server answers one client's requests in order, so this reply means the earlier ones have
    // been handled.
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
}

xcb_atom_t TestConnection::atom(const std::string& name) const
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        get(), xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!reply)
        throw std::runtime_error("cannot intern " + name);
    return reply->atom;
}

std::vector<std::uint32_t> TestConnection::rootPixels(int x, int y, int width, int height) const
{
    const XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        get(),
        xcb_get_image(get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    if (!image)
        throw std::runtime_error("GetImage of the root failed");
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    std::vector<std::uint32_t> pixels(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The top byte carries no colour; cleared, so that 0xff3a6ea5 compares as 0x3a6ea5.
    for (auto& pixel : pixels)
        pixel &= 0xffffff;
    return pixels;
}

XcbReply<xcb_generic_event_t> TestConnection::nextEvent(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Asked before the time is checked, so a zero timeout still returns an event that has
        // already arrived.
        if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(get())})
            return event;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (xcb_connection_has_error(get()) || left.count() <= 0)
            return nullptr;
        pollfd readable{xcb_get_file_descriptor(get()), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

} // namespace tessagrab::testing
