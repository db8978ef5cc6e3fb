#include "x11/XcbConnection.h"

#include "core/CaptureFailure.h"
#include "x11/XcbHandles.h"

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace tessagrab {

namespace {

// Whether the connection can carry file descriptors: only a local socket can.
bool onLocalSocket(xcb_connection_t* connection)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

} // namespace

XcbConnection::XcbConnection(const char* displayName)
{
    int screenNumber = 0;
    connection_ = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        const char* name = displayName ? displayName : std::getenv("DISPLAY");
        throw CaptureFailure(std::string("cannot open the X display ") + (name ? name : "(DISPLAY is not set)"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection_);
        throw CaptureFailure("the X display has no screen " + std::to_string(screenNumber));
    }
    screen_ = screens.data;
    collectVisualFormats();
    probeExtensions();
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(connection_);
}

void XcbConnection::probeExtensions()
{
    // Ask for both extensions first and wait once.
    xcb_prefetch_extension_data(connection_, &xcb_shm_id);
    xcb_prefetch_extension_data(connection_, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);

    xcb_shm_query_version_cookie_t shmVersion{};
    if (shm && shm->present)
        shmVersion = xcb_shm_query_version(connection_);
    // XFixes wants its version negotiated before any other request of it.
    xcb_xfixes_query_version_cookie_t xfixesVersion{};
    if (xfixes && xfixes->present)
        xfixesVersion = xcb_xfixes_query_version(connection_, 4, 0);

    XcbError error;
    XcbReply<xcb_shm_query_version_reply_t> shmReply;
    if (shm && shm->present)
        shmReply = takeReply(xcb_shm_query_version_reply, connection_, shmVersion, error);
    if (xfixes && xfixes->present)
        xfixes_ = takeReply(xcb_xfixes_query_version_reply, connection_, xfixesVersion, error) != nullptr;
    if (shmReply)
        chooseSharedMemory(shmReply->major_version > 1 || (shmReply->major_version == 1 && shmReply->minor_version >= 2));
}

void XcbConnection::chooseSharedMemory(bool serverTakesFds)
{
    // A one-page segment shows whether the server can attach ours at all
    // (a remote display, or one in another IPC namespace, may not).
    std::vector<ShmSegment::Kind> kinds;
    if (serverTakesFds && onLocalSocket(connection_))
        kinds.push_back(ShmSegment::Kind::FileBacked);
    kinds.push_back(ShmSegment::Kind::SystemV);
    for (const ShmSegment::Kind kind : kinds) {
        const ShmSegmentMaker maker(connection_, root(), kind);
        if (maker.make(1)) {
            shmSegments_ = maker;
            sharedMemory_ = true;
            return;
        }
    }
}

void XcbConnection::collectVisualFormats()
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto formatOf = [setup](std::uint8_t depth) -> const xcb_format_t* {
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
             xcb_format_next(&formats))
            if (formats.data->depth == depth)
                return formats.data;
        return nullptr;
    };
    for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem > 0;
         xcb_depth_next(&depths)) {
        const xcb_format_t* format = formatOf(depths.data->depth);
        if (format == nullptr)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t& visual = *visuals.data;
            visualFormats_.push_back({visual.visual_id,
                                      VisualFormat{.depth = depths.data->depth,
                                                   .bitsPerPixel = format->bits_per_pixel,
                                                   .scanlinePad = format->scanline_pad,
                                                   .redMask = visual.red_mask,
                                                   .greenMask = visual.green_mask,
                                                   .blueMask = visual.blue_mask}});
        }
    }
}

const VisualFormat* XcbConnection::visualFormat(xcb_visualid_t visual) const
{
    for (const auto& [id, format] : visualFormats_)
        if (id == visual)
            return &format;
    return nullptr;
}

bool XcbConnection::imageLsbFirst() const
{
    return xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
}

void XcbConnection::discardQueuedEvents() const
{
    // Only what libxcb has already read: waiting for replies reads the rest in.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_))
        std::free(event);
}

} // namespace tessagrab
