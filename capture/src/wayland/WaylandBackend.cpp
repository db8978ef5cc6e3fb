/*
 * Takes pictures of a Wayland session by finding a rectangle in the compositor's layout
 * coordinates and copying those pixels from the screen. The constructor settles the way once:
 * screenCopy_ is filled for the wlroots protocol, and while it is empty the captures go through
 * the desktop portal. Desktop, window and active window differ only in how they find their
 * rectangle; they meet in captureSurface(), which clips it to the outputs, and captureLayout(),
 * which fetches the pixels. The connection's list of outputs is shared by them, so pending events
 * are handled before the layout is read.
 */
#include "wayland/WaylandBackend.h"

#include "clipboard/ClipboardOwner.h"
#include "core/CaptureFailure.h"
#include "wayland/DataControlClipboard.h"
#include "wayland/LayerShellMarker.h"
#include "wayland/PortalScreenshot.h"
#include "wayland/SwayIpc.h"
#include "x11/WindowGeometry.h"
#include "x11/X11Bell.h"
#include "x11/XcbConnection.h"

#include <cmath>
#include <cstdlib>
#include <poll.h>

namespace tessagrab {

namespace {

// A part of a picture that covers `whole` (layout coordinates) at `scale`.
Picture cropped(const Picture& picture, const Rect& whole, const Rect& part)
{
    if (part == whole)
        return picture;
    // The scale comes from the picture itself: 3840 pixels for a layout 1920 wide give 2, so a
    // part that starts 100 layout pixels from the left starts at pixel 200.
    const double scaleX = static_cast<double>(picture.width()) / static_cast<double>(whole.width);
    const double scaleY = static_cast<double>(picture.height()) / static_cast<double>(whole.height);
    const auto left = static_cast<int>(std::llround(static_cast<double>(part.x - whole.x) * scaleX));
    const auto top = static_cast<int>(std::llround(static_cast<double>(part.y - whole.y) * scaleY));
    // The edges are rounded, not the width, so parts that touch in the layout touch in the picture
    // too. At scale 1.5 a part from 1 to 2 covers pixels 2 to 3, and its neighbour starts at 3.
    // The minimum keeps a rounded edge within the picture.
    const int right = std::min(picture.width(), static_cast<int>(std::llround(static_cast<double>(part.right() - whole.x) * scaleX)));
    const int bottom = std::min(picture.height(), static_cast<int>(std::llround(static_cast<double>(part.bottom() - whole.y) * scaleY)));
    // The source pointer starts inside the larger picture, so its rows are still that picture's
    // stride apart.
    return Picture::copyOf(right - left, bottom - top, picture.stride(), picture.row(top) + left, picture.format());
}

} // namespace

WaylandBackend::WaylandBackend(const char* displayName, Path path) : connection_(displayName)
{
    // Without xdg-output the outputs have no logical size, and a rectangle in the layout could not
    // be matched to them.
    if (path == Path::Automatic && connection_.screencopy() && connection_.hasXdgOutput()) {
        screenCopy_.emplace(connection_);
        return;
    }
    try {
        // Made only to see whether its constructor throws; each portal capture makes an object of
        // its own.
        PortalScreenshot probe;
        portal_ = true;
    } catch (const CaptureFailure& noPortal) {
        // When the portal was asked for, only its own failure counts; otherwise the message names
        // both ways that are missing.
        if (path == Path::Portal)
            throw CaptureFailure(compositor() + ": " + noPortal.what());
        throw CaptureFailure(compositor() + " offers no wlroots screen-copy (zwlr_screencopy_manager_v1 with "
                             "zxdg_output_manager_v1), and " + noPortal.what());
    }
}

WaylandBackend::~WaylandBackend() = default;

std::string WaylandBackend::compositor() const
{
    // Gives "the compositor sway on wayland-1", or "the compositor on wayland-1" when the
    // program's name is unknown.
    return "the compositor " + (connection_.compositorName().empty() ? std::string() : connection_.compositorName() + " ")
           + "on " + connection_.displayName();
}

std::string WaylandBackend::name() const
{
    const std::string who = connection_.compositorName().empty() ? "" : " (" + connection_.compositorName() + ")";
    return std::string(screenCopy_ ? "Wayland (wlroots screen-copy)" : "Wayland (desktop portal)") + " on "
           + connection_.displayName() + who;
}

Picture WaylandBackend::captureLayout(const Rect& area, bool pointer)
{
    if (screenCopy_)
        return screenCopy_->capture(area, pointer);
    // The portal takes the whole screen, without the pointer.
    PortalScreenshot portal;
    const auto whole = portal.take(false);
    // The portal's picture is taken to cover the bounding box of the outputs, so the cut is
    // measured from that box.
    return cropped(*whole, connection_.layoutBounds(), area);
}

Picture WaylandBackend::captureSurface(const Rect& surface, const std::optional<Rect>& region,
                                       const char* surfaceName, bool pointer)
{
    connection_.dispatchArrived();  // outputs that came, went or changed meanwhile
    const Rect layout = connection_.layoutBounds();
    const Rect onScreen = intersect(surface, layout);
    // Tested before the region, so that the message blames the surface when none of it can be
    // seen.
    if (onScreen.isEmpty())
        throw CaptureFailure(std::string(surfaceName) + " lies wholly off the screen");
    if (!region)
        return captureLayout(onScreen, pointer);
    // The region counts from the surface's own corner, even when that corner is off the screen, so
    // it is placed with the unclipped surface and clipped afterwards. With a layout that begins at
    // 0, a window at x = -50 and a region at x = 60 give layout x = 10.
    const Rect visible = intersect(regionOnSurface(*region, surface, surfaceName), layout);
    if (visible.isEmpty())
        throw CaptureFailure("the region lies on a part of " + std::string(surfaceName) + " that is off the screen");
    return captureLayout(visible, pointer);
}

Picture WaylandBackend::desktop(const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/)
{
    // Needed before layoutBounds() is evaluated as the argument below; the same call inside
    // captureSurface() comes too late for that.
    connection_.dispatchArrived();
    return captureSurface(connection_.layoutBounds(), region, "the desktop", pointer);
}

const XcbConnection& WaylandBackend::xwayland()
{
    // Connected at the first request for a window id and kept from then on, so a session without
    // XWayland fails only when such an id is given.
    if (!xwayland_) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw CaptureFailure("window ids are X window ids, and there is no X server (XWayland) in $DISPLAY");
        xwayland_ = std::make_unique<XcbConnection>(display);
    }
    return *xwayland_;
}

Picture WaylandBackend::window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/)
{
    // Zero is None in X; it is turned away before an X connection is opened.
    if (window == 0)
        throw CaptureFailure("0 is not a window id");
    // XWayland's root has the layout's coordinates where the compositor puts
    // X windows at their X positions, as wlroots compositors do.
    const WindowFacts facts = windowFacts(xwayland(), window);
    if (!facts.viewable)
        throw CaptureFailure("the window " + windowIdText(window)
                             + " is not viewable (it or one of its parents is unmapped)");
    return captureSurface(facts.inside, region, "the window", pointer);
}

Picture WaylandBackend::activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/)
{
    const auto sway = SwayIpc::fromEnvironment();
    if (!sway)
        throw CaptureFailure(compositor() + " does not tell which window is active or where it is "
                             "(only sway does, through its IPC socket in $SWAYSOCK)");
    const FocusedWindow focused = sway->focusedWindow();
    // Only ClientOnly leaves out the border and title bar.
    const Rect surface = frame == Frame::ClientOnly ? focused.content : focused.outer;
    return captureSurface(surface, region, "the active window", pointer);
}

std::optional<Picture> WaylandBackend::area(bool pointer)
{
    connection_.roundtrip();
    // Marking needs both protocols: screen-copy for the still picture and the layer shell to show
    // it on.
    if (!screenCopy_ || !connection_.layerShell()) {
        // The desktop's own tool marks the area, and the portal takes it.
        PortalScreenshot portal;
        return portal.take(true);
    }
    // The user marks on this picture, and gets its pixels: what they saw,
    // never the overlay.
    const Rect layout = connection_.layoutBounds();
    const Picture frozen = screenCopy_->capture(layout, pointer);
    const auto marked = markOnLayerShell(connection_, frozen);
    if (!marked)
        return std::nullopt;
    // The mark counts from the layout's corner, while cropped() expects layout coordinates. In a
    // layout that begins at x = -1920, a mark at 100 becomes -1820.
    return cropped(frozen, layout, {layout.x + marked->x, layout.y + marked->y, marked->width, marked->height});
}

std::vector<Monitor> WaylandBackend::monitors()
{
    connection_.roundtrip();
    const Rect layout = connection_.layoutBounds();
    std::vector<Monitor> monitors;
    // Positions are given from the layout's corner, so the leftmost output is at x = 0 even if the
    // compositor has it at -1920. The first output announced is marked as primary: the list is
    // still empty while its entry is built.
    for (const auto& output : connection_.outputs())
        monitors.push_back({output->name,
                            {output->logical.x - layout.x, output->logical.y - layout.y, output->logical.width,
                             output->logical.height},
                            monitors.empty()});
    return monitors;
}

int WaylandBackend::connectionFd() const
{
    // The descriptor stays the display's own: callers may poll it but must not close it.
    return wl_display_get_fd(connection_.display());
}

void WaylandBackend::checkConnection() const
{
    // A hang-up shows only once read.
    connection_.dispatchArrived();
}

std::unique_ptr<ClipboardService> WaylandBackend::clipboard()
{
    if (connection_.dataControl())
        return std::make_unique<DataControlClipboard>(connection_.displayName());
    // Without data-control a program needs a focused surface of its own to
    // set the Wayland clipboard; the compositor hands XWayland's clipboard
    // on to Wayland programs instead.
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return std::make_unique<ClipboardOwner>(display);
    throw CaptureFailure(compositor() + " offers no clipboard to a program without a window of its own "
                         "(zwlr_data_control_manager_v1), and there is no XWayland in $DISPLAY");
}

std::unique_ptr<Bell> WaylandBackend::bell()
{
    // Wayland has no bell; XWayland's rings where the compositor plays it.
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return std::make_unique<X11Bell>(display);
    // A missing bell is no failure, unlike a missing clipboard: the caller gets null.
    return nullptr;
}

} // namespace tessagrab
