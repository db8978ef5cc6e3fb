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
    : displayName_(resolvedDisplayName(displayName)), connection_(displayName), atoms_(connection_.get()),
      pool_(connection_), grabber_(connection_, pool_),
      screen_{0, 0, connection_.screen().width_in_pixels, connection_.screen().height_in_pixels}
{
}

std::string X11Backend::name() const
{
    return "X11 on " + displayName_;
}

Picture X11Backend::grabScreenArea(const std::function<Rect(const Rect&)>& areaOfScreen, bool pointer)
{
    xcb_connection_t* c = connection_.get();
    connection_.discardQueuedEvents();
    // The screen's size is asked along with the image; should it have
    // changed (RandR), the image is thrown away and taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto geometryCookie = xcb_get_geometry(c, connection_.root());
        std::optional<ScreenGrabber::Pending> pending;
        try {
            pending.emplace(grabber_.request(areaOfScreen(screen_), pointer));
        } catch (...) {
            xcb_discard_reply(c, geometryCookie.sequence);
            throw;
        }
        XcbError error;
        auto geometry = takeReply(xcb_get_geometry_reply, c, geometryCookie, error);
        if (!geometry)
            throw CaptureFailure("cannot read the size of the screen: " + errorName(error.get()));
        const Rect screen{0, 0, geometry->width, geometry->height};
        if (screen == screen_)
            return grabber_.take(std::move(*pending));
        screen_ = screen;
    }
    throw CaptureFailure("the screen keeps changing its size");
}

Picture X11Backend::grabWindowArea(const Rect& window, const Rect& screen, const std::optional<Rect>& region,
                                   bool pointer, const char* surfaceName)
{
    screen_ = screen;
    connection_.discardQueuedEvents();
    return grabber_.take(grabber_.request(areaOf(window, screen, region, surfaceName), pointer));
}

Picture X11Backend::desktop(const std::optional<Rect>& region, bool pointer)
{
    return grabScreenArea([&](const Rect& screen) { return areaOf(screen, screen, region, "the desktop"); },
                          pointer);
}

Picture X11Backend::activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer)
{
    const xcb_window_t window = tessagrab::activeWindow(connection_, atoms_);
    const TopLevelPlacement placement = placeTopLevel(connection_, atoms_, window);
    return grabWindowArea(frame == Frame::ClientOnly ? placement.clientArea : placement.outer, placement.screen,
                          region, pointer, "the active window");
}

Picture X11Backend::window(WindowId window, const std::optional<Rect>& region, bool pointer)
{
    const WindowFacts facts = windowFacts(connection_, window);
    if (!facts.viewable)
        throw CaptureFailure("the window " + windowIdText(window) +
                             " is not viewable (it or one of its parents is unmapped)");
    return grabWindowArea(facts.inside, facts.screen, region, pointer, "the window");
}

std::optional<Picture> X11Backend::area(bool pointer)
{
    // The user marks on this picture, and gets its pixels: what they saw,
    // never the overlay.
    const Picture frozen = grabScreenArea([](const Rect& screen) { return screen; }, pointer);
    const auto marked = markArea(connection_, frozen);
    if (!marked)
        return std::nullopt;
    return Picture::copyOf(static_cast<int>(marked->width), static_cast<int>(marked->height), frozen.stride(),
                           frozen.row(static_cast<int>(marked->y)) + marked->x);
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
    // Reads what arrived (nobody asked for events on this connection), and
    // notices a hang-up on the way.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get()))
        std::free(event);
    if (xcb_connection_has_error(connection_.get()))
        throw CaptureFailure(errorName(nullptr));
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
