#include "marking/AreaMarker.h"

#include "marking/AreaSelection.h"
#include "marking/MarkingInput.h"
#include "marking/OverlayDrawing.h"
#include "marking/OverlayWindow.h"
#include "core/CaptureFailure.h"
#include "x11/ScreenDpi.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

namespace tessagrab {

namespace {

// Where the pointer is, so that keys alone can start a rectangle there.
AreaSelection::Point pointerPosition(xcb_connection_t* c, xcb_window_t root)
{
    XcbError error;
    const auto pointer = takeReply(xcb_query_pointer_reply, c, xcb_query_pointer(c, root), error);
    if (!pointer)
        return {0, 0};
    return {pointer->root_x, pointer->root_y};
}

} // namespace

std::optional<Rect> markArea(const XcbConnection& connection, const Picture& frozen)
{
    xcb_connection_t* c = connection.get();
    // Declared first, so that it waits last: once the grabs are released and
    // the overlay and its pixmaps are freed.
    const SyncOnExit sync(c);
    OverlayWindow overlay(connection, frozen);
    OverlayDrawing drawing(overlay, screenDpi(c, connection.root()));
    MarkingInput input(c);
    AreaSelection selection(frozen.width(), frozen.height(), pointerPosition(c, connection.root()));

    overlay.mapAndWait();
    input.grab(overlay.window(), overlay.cursor());
    while (!selection.finished()) {
        XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c)};
        if (!event)
            throw CaptureFailure(errorName(nullptr));
        bool exposed = false;
        // Handle every event that is already there, then draw once.
        do {
            if ((event->response_type & 0x7f) == XCB_EXPOSE)
                exposed = true;
            else
                input.handle(event.get(), selection, overlay.window());
        } while (!selection.finished() && (event.reset(xcb_poll_for_event(c)), event));
        if (selection.finished())
            break;
        // The hint goes once the user has started.
        drawing.show(selection.marked(), selection.state() == AreaSelection::State::Idle, exposed);
        xcb_flush(c);
    }
    return selection.result();
}

} // namespace tessagrab
