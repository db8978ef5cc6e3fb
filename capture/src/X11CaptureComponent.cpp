/*
 * Implements the capture component on one X connection: properties store options, and the capture
 * calls turn them into a rectangle in root coordinates. A capture waits out the delay, finds its
 * surface, lets areaOf apply region and screen edges, and has the grabber request and take the
 * image. finishCapture then offers the picture to the clipboard, starts the sound and stores the
 * result. screen_ caches the root's size between calls and is corrected whenever a capture learns
 * a new one. Inside, steps throw CaptureFailure or ConversionError, which asMember turns into a
 * CaptureError with the member's name.
 */
#include "X11CaptureComponent.h"

#include "AreaMarker.h"
#include "CaptureFailure.h"
#include "DelayTime.h"
#include "WindowGeometry.h"
#include "XcbHandles.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessagrab {

namespace {

// Runs `body`, turning the failures of the steps below into the
// CaptureError that names the member.
template <typename Body>
auto asMember(const char* member, Body&& body) -> decltype(body())
{
    // Exceptions of other types pass through unchanged.
    try {
        return body();
    } catch (const CaptureFailure& failure) {
        throw CaptureError(member, failure.what());
    } catch (const ConversionError& failure) {
        throw CaptureError(member, failure.what());
    }
}

bool switchValue(const Variant& value)
{
    // Any number but zero switches on, so -1 and 0.5 both count as true.
    return value.toDouble() != 0.0;
}

// Gives the smallest type that fits: 32767 comes back as int16, 40000 as int32. The narrowing to
// int32 loses nothing, since the region's fields are written only from toInt32.
Variant pixelsValue(std::int64_t pixels)
{
    if (pixels >= std::numeric_limits<std::int16_t>::min() && pixels <= std::numeric_limits<std::int16_t>::max())
        return Variant::int16(static_cast<std::int16_t>(pixels));
    return Variant::int32(static_cast<std::int32_t>(pixels));
}

// The display's name as the connection will see it, so that the clipboard's
// and the sound's connections go to the same server.
std::string resolvedDisplayName(const char* displayName)
{
    if (displayName)
        return displayName;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment ? fromEnvironment : "";
}

} // namespace

// Members are built in the order the class declares them, and each step here leans on an earlier
// one: the atoms and the pool need the connection, the grabber needs both connection and pool. The
// screen size comes from the connection's setup data and may be outdated by the first capture.
X11CaptureComponent::X11CaptureComponent(const char* displayName)
    : displayName_(resolvedDisplayName(displayName)), connection_(displayName), atoms_(connection_.get()), pool_(connection_),
      grabber_(connection_, pool_),
      screen_{0, 0, connection_.screen().width_in_pixels, connection_.screen().height_in_pixels}
{
}

Variant X11CaptureComponent::Delay()
{
    return delay_;
}

void X11CaptureComponent::Delay(const Variant& milliseconds)
{
    asMember("Delay", [&] {
        // Converting first means that a value which is no number throws and leaves the old delay.
        // The value is then stored as written, so it reads back in its own type.
        const double value = milliseconds.toDouble();
        delay_ = std::isfinite(value) ? milliseconds : Variant::int16(0);
        // An Empty value can pass the test above; storing 0 instead keeps the property from
        // reading back as Empty.
        if (delay_.isEmpty())
            delay_ = Variant::int16(0);
    });
}

Variant X11CaptureComponent::PlaySound() { return Variant::boolean(playSound_); }
void X11CaptureComponent::PlaySound(const Variant& on)
{
    asMember("PlaySound", [&] {
        playSound_ = switchValue(on);
        // Switching off keeps the object, so switching on again reuses its thread.
        if (playSound_ && !sound_)
            sound_ = std::make_unique<ShutterSound>(displayName_);
    });
}
Variant X11CaptureComponent::ClientAreaOnly() { return Variant::boolean(clientAreaOnly_); }
void X11CaptureComponent::ClientAreaOnly(const Variant& on)
{
    asMember("ClientAreaOnly", [&] { clientAreaOnly_ = switchValue(on); });
}
Variant X11CaptureComponent::CaptureMousePointer() { return Variant::boolean(captureMousePointer_); }
void X11CaptureComponent::CaptureMousePointer(const Variant& on)
{
    asMember("CaptureMousePointer", [&] { captureMousePointer_ = switchValue(on); });
}
Variant X11CaptureComponent::CopyToClipboard() { return Variant::boolean(copyToClipboard_); }
void X11CaptureComponent::CopyToClipboard(const Variant& on)
{
    asMember("CopyToClipboard", [&] {
        copyToClipboard_ = switchValue(on);
        if (copyToClipboard_ && !clipboard_)
            clipboard_ = std::make_unique<ClipboardOwner>(displayName_);
    });
}
Variant X11CaptureComponent::UseRegion() { return Variant::boolean(useRegion_); }
void X11CaptureComponent::UseRegion(const Variant& on)
{
    // The four region values are kept while this is off and apply again once it is on.
    asMember("UseRegion", [&] { useRegion_ = switchValue(on); });
}

Variant X11CaptureComponent::RegionLeft() { return pixelsValue(region_.x); }
void X11CaptureComponent::RegionLeft(const Variant& pixels)
{
    asMember("RegionLeft", [&] { region_.x = pixels.toInt32(); });
}
Variant X11CaptureComponent::RegionTop() { return pixelsValue(region_.y); }
void X11CaptureComponent::RegionTop(const Variant& pixels)
{
    asMember("RegionTop", [&] { region_.y = pixels.toInt32(); });
}
Variant X11CaptureComponent::RegionWidth() { return pixelsValue(region_.width); }
void X11CaptureComponent::RegionWidth(const Variant& pixels)
{
    // Zero and negative sizes are accepted here; a capture that uses the region refuses them.
    asMember("RegionWidth", [&] { region_.width = pixels.toInt32(); });
}
Variant X11CaptureComponent::RegionHeight() { return pixelsValue(region_.height); }
void X11CaptureComponent::RegionHeight(const Variant& pixels)
{
    asMember("RegionHeight", [&] { region_.height = pixels.toInt32(); });
}

void X11CaptureComponent::waitForDelay() const
{
    // The limits apply only here: a Delay of 90000 reads back unchanged but waits 60000 ms.
    sleepFor(delayDuration(delay_.toDouble()));
}

Rect X11CaptureComponent::areaOf(const Rect& surface, const Rect& screen, const char* surfaceName) const
{
    // Tested before the region, so that a surface out of sight is reported as such whatever the
    // region says.
    const Rect onScreen = intersect(surface, screen);
    if (onScreen.isEmpty())
        throw CaptureFailure(std::string(surfaceName) + " lies wholly off the screen");
    if (!useRegion_)
        return onScreen;
    // The region counts from the surface's own corner, even where that is off the screen, so the
    // unclipped surface goes in. For a window at x -100, a region with left 50 and width 200 spans
    // -50 to 150, of which 0 to 150 is visible.
    const Rect area = regionOnSurface(region_, surface, surfaceName);
    const Rect visible = intersect(area, screen);
    if (visible.isEmpty())
        throw CaptureFailure("the region lies on a part of " + std::string(surfaceName) +
                             " that is off the screen");
    return visible;
}

Picture X11CaptureComponent::grabScreenArea(const std::function<Rect(const Rect&)>& areaOfScreen,
                                            bool withPointer)
{
    xcb_connection_t* c = connection_.get();
    connection_.discardQueuedEvents();
    // The screen's size is asked along with the image; should it have
    // changed (RandR), the image is thrown away and taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The server answers a connection's requests in order, so this size is read before the
        // image is. The request for the image flushes both.
        const auto geometryCookie = xcb_get_geometry(c, connection_.root());
        std::optional<ScreenGrabber::Pending> pending;
        try {
            pending.emplace(grabber_.request(areaOfScreen(screen_), withPointer));
        } catch (...) {
            // The callback throws when, say, the region lies off the screen; the size already
            // asked for must not stay queued.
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
        // The next attempt picks its area from the new size. The outdated request is discarded
        // with `pending`, so an error from a screen that shrank is never looked at.
        screen_ = screen;
    }
    throw CaptureFailure("the screen keeps changing its size");
}

Picture X11CaptureComponent::grabWindowArea(const Rect& window, const Rect& screen, const char* surfaceName)
{
    // The size came with the window's geometry, so it is not asked again, and later screen
    // captures start from it.
    screen_ = screen;
    connection_.discardQueuedEvents();
    return grabber_.take(grabber_.request(areaOf(window, screen, surfaceName), captureMousePointer_));
}

Variant X11CaptureComponent::finishCapture(Picture picture)
{
    // Both hand the work to their own threads: the capture waits for neither.
    if (copyToClipboard_)
        clipboard_->offer(picture);
    if (playSound_)
        sound_->play();
    // Comes last because the move empties `picture`, which the clipboard still needs. A capture
    // that fails earlier leaves the previous picture in place.
    captured_ = Variant::picture(std::move(picture));
    return captured_;
}

Picture X11CaptureComponent::captureScreen()
{
    // Failures leave here as CaptureFailure, since no asMember wraps the call.
    return grabScreenArea([](const Rect& screen) { return screen; }, false);
}

Variant X11CaptureComponent::CaptureDesktop()
{
    return asMember("CaptureDesktop", [&] {
        waitForDelay();
        return finishCapture(grabScreenArea(
            [this](const Rect& screen) { return areaOf(screen, screen, "the desktop"); },
            captureMousePointer_));
    });
}

Variant X11CaptureComponent::CaptureActiveWindow()
{
    return asMember("CaptureActiveWindow", [&] {
        waitForDelay();
        // Looked up after the delay, so the window that is active when the wait ends is taken.
        const xcb_window_t window = activeWindow(connection_, atoms_);
        const TopLevelPlacement placement = placeTopLevel(connection_, atoms_, window);
        return finishCapture(grabWindowArea(clientAreaOnly_ ? placement.clientArea : placement.outer,
                                            placement.screen, "the active window"));
    });
}

Variant X11CaptureComponent::CaptureArea()
{
    return asMember("CaptureArea", [&]() -> Variant {
        waitForDelay();
        // The user marks on this picture, and gets its pixels: what they saw,
        // never the overlay.
        const Picture frozen = grabScreenArea([](const Rect& screen) { return screen; }, captureMousePointer_);
        const auto marked = markArea(connection_.get(), &connection_.screen(), frozen);
        // A cancelled marking returns an Empty value, with no sound or clipboard offer, and
        // CapturedPicture keeps the earlier picture.
        if (!marked)
            return Variant();
        // Copies from the marked corner, stepping by the full stride of the frozen picture: a mark
        // at left 40, top 10 starts at pixel 40 of row 10. UseRegion plays no part here.
        return finishCapture(Picture::copyOf(marked->width, marked->height, frozen.stride(),
                                             frozen.row(marked->top) + marked->left));
    });
}

Variant X11CaptureComponent::CaptureWindow(WindowHandle& window)
{
    return asMember("CaptureWindow", [&] {
        // A zero id fails before the delay, but viewability is checked after it, since the window
        // may be mapped or unmapped meanwhile.
        if (window == XCB_WINDOW_NONE)
            throw CaptureFailure("0 is not a window id");
        waitForDelay();
        const WindowFacts facts = windowFacts(connection_, window);
        if (!facts.viewable)
            throw CaptureFailure("the window " + windowIdText(window) +
                                 " is not viewable (it or one of its parents is unmapped)");
        return finishCapture(grabWindowArea(facts.inside, facts.screen, "the window"));
    });
}

Variant X11CaptureComponent::CapturedPicture()
{
    // Empty until a capture has succeeded.
    return captured_;
}

Variant X11CaptureComponent::Version()
{
    return Variant::text(TESSAGRAB_VERSION);
}

std::unique_ptr<CaptureComponent> createX11CaptureComponent(const char* displayName)
{
    return asMember("CaptureComponent",
                    [&] { return std::make_unique<X11CaptureComponent>(displayName); });
}

} // namespace tessagrab
