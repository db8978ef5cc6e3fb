#include "x11/X11Backend.h"

#include "clipboard/ClipboardOwner.h"
#include "core/CaptureFailure.h"
#include "marking/AreaMarker.h"
#include "x11/RandrMonitors.h"
#include "x11/WindowGeometry.h"
#include "x11/X11Bell.h"
#include "x11/XcbHandles.h"

#include <cstdlib>

namespace tessagrab {

namespace {

// The display's name as the connection will see it, so that the clipboard's
// and the bell's connections go to the same server.
std::string resolvedDisplayName(const char* displayName)
{
    if (displayName)
        return displayName;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment ? fromEnvironment : "";
}

// The part of the screen to take from a surface (root coordinates): the
// region on it when there is one, else all of it that is on the screen.
Rect areaOf(const Rect& surface, const Rect& screen, const std::optional<Rect>& region, const char* surfaceName)
{
    const Rect onScreen = intersect(surface, screen);
    if (onScreen.isEmpty())
        throw CaptureFailure(std::string(surfaceName) + " lies wholly off the screen");
    if (!region)
        return onScreen;
    const Rect visible = intersect(regionOnSurface(*region, surface, surfaceName), screen);
    if (visible.isEmpty())
        throw CaptureFailure("the region lies on a part of " + std::string(surfaceName) +
                             " that is off the screen");
    return visible;
}

} // namespace

X11Backend::X11Backend(const char* displayName)
    : displayName_(resolvedDisplayName(displayName)), connection_(displayName, {.pictures = true, .atoms = true}),
      pool_(connection_), grabber_(connection_, pool_),
      screen_{0, 0, connection_.screen().width_in_pixels, connection_.screen().height_in_pixels}
{
    // The root's ConfigureNotify tells when the screen changes its size.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), connection_.root(), XCB_CW_EVENT_MASK, &events);
}

std::string X11Backend::name() const
{
    return "X11 on " + displayName_;
}

bool X11Backend::noteScreenChanges(bool readNew) const
{
    bool changed = false;
    // Without readNew only what libxcb has already read: waiting for replies
    // reads the rest in.
    xcb_connection_t* c = connection_.get();
    while (XcbReply<xcb_generic_event_t> event{readNew ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)}) {
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            continue;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
        if (configure->window != connection_.root())
            continue;
        const Rect screen{0, 0, configure->width, configure->height};
        changed = changed || !(screen == screen_);
        screen_ = screen;
    }
    return changed;
}

bool X11Backend::askScreenSize()
{
    XcbError error;
    auto geometry = takeReply(xcb_get_geometry_reply, connection_.get(),
                              xcb_get_geometry(connection_.get(), connection_.root()), error);
    if (!geometry)
        throw CaptureFailure("cannot read the size of the screen: " + errorName(error.get()));
    const Rect screen{0, 0, geometry->width, geometry->height};
    const bool changed = !(screen == screen_);
    screen_ = screen;
    return changed;
}

Picture X11Backend::grabScreenArea(const std::function<Rect(const Rect&)>& areaOfScreen, bool pointer,
                                   Picture* reuse)
{
    // The root's size comes with the events the server sends when it
    // changes (RandR), in order with the replies: one seen before or with
    // the image means the image may be of the old size, and it is taken
    // again. Should an event have been missed, a refused image asks.
    noteScreenChanges(false);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<Picture> picture;
        try {
            picture.emplace(grabber_.take(grabber_.request(areaOfScreen(screen_), pointer, reuse)));
        } catch (const CaptureFailure&) {
            if (noteScreenChanges(false) || askScreenSize())
                continue;
            throw;
        }
        if (!noteScreenChanges(false))
            return std::move(*picture);
    }
    throw CaptureFailure("the screen keeps changing its size");
}

Picture X11Backend::grabWindowArea(const Rect& window, const Rect& screen, const std::optional<Rect>& region,
                                   bool pointer, Picture* reuse, const char* surfaceName)
{
    noteScreenChanges(false);
    screen_ = screen;
    return grabber_.take(grabber_.request(areaOf(window, screen, region, surfaceName), pointer, reuse));
}

Picture X11Backend::desktop(const std::optional<Rect>& region, bool pointer, Picture* reuse)
{
    return grabScreenArea([&](const Rect& screen) { return areaOf(screen, screen, region, "the desktop"); },
                          pointer, reuse);
}

Picture X11Backend::activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* reuse)
{
    const xcb_window_t window = tessagrab::activeWindow(connection_, connection_.atoms());
    const TopLevelPlacement placement = placeTopLevel(connection_, connection_.atoms(), window);
    return grabWindowArea(frame == Frame::ClientOnly ? placement.clientArea : placement.outer, placement.screen,
                          region, pointer, reuse, "the active window");
}

Picture X11Backend::window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* reuse)
{
    const WindowFacts facts = windowFacts(connection_, window);
    if (!facts.viewable)
        throw CaptureFailure("the window " + windowIdText(window) +
                             " is not viewable (it or one of its parents is unmapped)");
    return grabWindowArea(facts.inside, facts.screen, region, pointer, reuse, "the window");
}

std::optional<Picture> X11Backend::area(bool pointer)
{
    // The user marks on this picture, and gets its pixels: what they saw,
    // never the overlay.
    const Picture frozen = grabScreenArea([](const Rect& screen) { return screen; }, pointer, nullptr);
    const auto marked = markArea(connection_, frozen);
    if (!marked)
        return std::nullopt;
    return Picture::copyOf(static_cast<int>(marked->width), static_cast<int>(marked->height), frozen.stride(),
                           frozen.row(static_cast<int>(marked->y)) + marked->x, frozen.format());
}

std::vector<Monitor> X11Backend::monitors()
{
    return randrMonitors(connection_);
}

int X11Backend::connectionFd() const
{
    return xcb_get_file_descriptor(connection_.get());
}

void X11Backend::checkConnection() const
{
    // Reads what arrived (the root's size the only events asked for), and
    // notices a hang-up on the way.
    noteScreenChanges(true);
    if (xcb_connection_has_error(connection_.get()))
        throw CaptureFailure(errorName(nullptr));
}

bool X11Backend::mayHaveRaisedSigpipe() const
{
    return xcb_connection_has_error(connection_.get()) != 0;
}

std::unique_ptr<ClipboardService> X11Backend::clipboard()
{
    return std::make_unique<ClipboardOwner>(displayName_);
}

std::unique_ptr<Bell> X11Backend::bell()
{
    return std::make_unique<X11Bell>(displayName_);
}

} // namespace tessagrab
