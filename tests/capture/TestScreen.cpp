/*
 * Acts as an ordinary X client that sets the scene for capture tests: it paints the root, makes
 * and maps windows, asks the window manager for activation, and measures the pictures that result.
 * xcb only queues requests, so a round trip through sync or a wait for an event makes sure the
 * server has acted before a test captures over another connection. The waits share one event queue
 * and discard what they do not look for, so an event passed over by one wait is gone for the next.
 */
#include "TestScreen.h"

#include "ChildProcess.h"

#include <cstring>
#include <memory>
#include <poll.h>
#include <stdexcept>

namespace tessagrab::testing {

namespace {

// How long a test waits for the server or openbox to do what it asked.
constexpr auto eventTimeout = std::chrono::seconds(10);

} // namespace

TestScreen::TestScreen(const std::string& displayName)
    : test_(displayName), connection_(test_.get()), screen_(&test_.screen())
{
}

// Only the notification is sent, to clients that select structure events on the root; the root
// keeps its real size.
void TestScreen::announceRootSize(std::uint16_t width, std::uint16_t height)
{
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = event.window = root();
    event.width = width;
    event.height = height;
    xcb_send_event(connection_, 0, root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    sync();
}

// The server handles a connection's requests in order, so once this query is answered, everything
// sent before it has been carried out. The answer itself is of no interest.
void TestScreen::sync()
{
    XcbError error;
    takeReply(xcb_get_input_focus_reply, connection_, xcb_get_input_focus(connection_), error);
}

// Returns the next event of whatever kind. Throws when the deadline has passed with no event
// queued, or when the connection breaks.
XcbReply<xcb_generic_event_t> TestScreen::nextEvent(Deadline deadline)
{
    xcb_flush(connection_);
    for (;;) {
        // Reading a reply can also bring events into xcb's queue. The socket then has nothing left
        // to read, so polling it first could wait for an event that is already here.
        if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)})
            return event;
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the test server sent no awaited event in time");
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Waiting in slices of 200 ms lets the deadline be looked at again and the nudge below be
        // repeated.
        if (poll(&readable, 1, 200) == 0) {
            // openbox can leave a request it has read unhandled until the next
            // event reaches it; a property change on the root is one it hears.
            const std::uint32_t any = 0;
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root(), XCB_ATOM_CUT_BUFFER7,
                                XCB_ATOM_CARDINAL, 32, 1, &any);
            // The flush before the loop ran only once, and poll sends nothing, so this request
            // needs its own.
            xcb_flush(connection_);
            continue;
        }
        // Readable bytes may belong to a reply or to part of an event, so null is not yet a
        // failure; the connection's state decides.
        if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)})
            return event;
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("the connection to the test server broke");
    }
}

// Drops events until the wanted one comes. Each event type keeps its window in a field of its own
// struct, so only Expose and UnmapNotify are matched here; another type needs its own branch.
void TestScreen::waitForEvent(std::uint8_t type, xcb_window_t window)
{
    const Deadline deadline = std::chrono::steady_clock::now() + eventTimeout;
    for (;;) {
        const auto event = nextEvent(deadline);
        // The top bit marks events that came through SendEvent; without it they compare like the
        // server's own.
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == type && type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(event.get())->window == window)
            return;
        if (kind == type && type == XCB_UNMAP_NOTIFY
            && reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == window)
            return;
    }
}

// A new background shows only after the window is cleared; a width and height of 0 reach to its
// far edges. rgb goes out as a raw pixel value, so at depths other than 24 the caller has to pack
// it first.
void TestScreen::paintRoot(std::uint32_t rgb)
{
    xcb_change_window_attributes(connection_, root(), XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(connection_, 0, root(), 0, 0, 0, 0);
    sync();
}

TestWindow TestScreen::createWindow(const Rect& rect, std::uint32_t rgb, xcb_window_t parent, bool map,
                                    std::uint16_t border)
{
    const xcb_window_t window = xcb_generate_id(connection_);
    // xcb takes the values in ascending order of the mask bits: background, border, event mask.
    // mapAndWait and unmap depend on the exposure and structure events selected here.
    const std::uint32_t values[] = {rgb, 0x000000u,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                        XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent ? parent : root(),
                      static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                      static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height), border,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    TestWindow holder(connection_, window);
    if (map)
        mapAndWait(window);
    return holder;
}

// The window has to select exposure events and be at least partly visible; without an Expose the
// wait runs into the deadline.
void TestScreen::mapAndWait(xcb_window_t window)
{
    xcb_map_window(connection_, window);
    // The server paints the background before it reports the exposure.
    waitForEvent(XCB_EXPOSE, window);
    sync();
}

void TestScreen::unmap(xcb_window_t window)
{
    xcb_unmap_window(connection_, window);
    waitForEvent(XCB_UNMAP_NOTIFY, window);
}

xcb_atom_t TestScreen::atom(const char* name)
{
    XcbError error;
    auto reply = takeReply(xcb_intern_atom_reply, connection_,
                           xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                           error);
    if (!reply)
        throw std::runtime_error(std::string("cannot intern ") + name);
    return reply->atom;
}

// The length passed on counts 32-bit items, not bytes, and an empty vector leaves the property
// present but empty.
void TestScreen::setProperty32(xcb_window_t window, const char* property, xcb_atom_t type,
                               const std::vector<std::uint32_t>& values)
{
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    sync();
}

// Returns once the root's _NET_ACTIVE_WINDOW names the window. This needs a window manager that
// maintains the property; without one, the wait ends in nextEvent's exception.
void TestScreen::activate(xcb_window_t window)
{
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the property is first read, so a change right after the read still leaves an
    // event to wake the wait. It replaces whatever this connection had selected on the root.
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &mask);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;  // from a pager: obeyed at once
    message.data.data32[1] = XCB_CURRENT_TIME;
    const Deadline deadline = std::chrono::steady_clock::now() + eventTimeout;
    for (;;) {
        XcbError error;
        auto reply = takeReply(xcb_get_property_reply, connection_,
                               xcb_get_property(connection_, 0, root(), active, XCB_ATOM_WINDOW, 0, 1), error);
        if (reply && xcb_get_property_value_length(reply.get()) == 4 &&
            *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get())) == window)
            return;
        // Asked again each time, as focus changes of the manager's own may come in between.
        xcb_send_event(connection_, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // Wait for the next change of a root property.
        bool changed = false;
        // The atom has to be compared, since nextEvent's own change of CUT_BUFFER7 is reported
        // here too. A leftover event only costs one more look at the property.
        while (!changed) {
            const auto event = nextEvent(deadline);
            changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                      reinterpret_cast<xcb_property_notify_event_t*>(event.get())->atom == active;
        }
    }
}

// Sets the focus directly, without asking the window manager. The window has to be viewable, or
// the server answers with a Match error.
void TestScreen::focus(xcb_window_t window)
{
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

// Gives the bounding box of all pixels that differ from argb, or an empty Rect if none do. The
// starting values lie outside the picture, so the first such pixel sets all four edges. Differing
// pixels at (2, 3) and (5, 4) give {2, 3, 4, 2}.
Rect areaNotOfColour(const Picture& picture, std::uint32_t argb)
{
    std::int64_t left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != argb) {
                left = std::min<std::int64_t>(left, x);
                right = std::max<std::int64_t>(right, x);
                top = std::min<std::int64_t>(top, y);
                bottom = std::max<std::int64_t>(bottom, y);
            }
    if (right < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

std::int64_t countColour(const Picture& picture, std::uint32_t argb)
{
    std::int64_t count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixel(x, y) == argb;
    return count;
}

// The command goes through sh, so pipes and quoting work; a non-zero exit status becomes an
// exception.
std::string runCommand(const std::string& command)
{
    const ChildProcess::Result result = ChildProcess::run({"sh", "-c", command});
    if (result.exitStatus != 0)
        throw std::runtime_error("command failed: " + command);
    return result.text();
}

} // namespace tessagrab::testing
