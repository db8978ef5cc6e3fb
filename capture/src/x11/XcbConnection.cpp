#include "x11/XcbConnection.h"

#include "core/CaptureFailure.h"
#include "x11/XcbHandles.h"

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <sys/socket.h>

#include <cstdlib>
#include <stdexcept>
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

XcbConnection::XcbConnection(const char* displayName, Uses uses)
{
    int screenNumber = 0;
    connection_.reset(xcb_connect(displayName, &screenNumber));
    xcb_connection_t* c = get();
    if (xcb_connection_has_error(c)) {
        const char* name = displayName ? displayName : std::getenv("DISPLAY");
        throw CaptureFailure(std::string("cannot open the X display ") + (name ? name : "(DISPLAY is not set)"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        throw CaptureFailure("the X display has no screen " + std::to_string(screenNumber));
    screen_ = screens.data;
    collectVisualFormats();

    // Every first request that needs no answer before it goes out together.
    if (uses.pictures) {
        xcb_prefetch_extension_data(c, &xcb_shm_id);
        xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    }
    std::optional<XcbAtoms::Cookies> atoms;
    if (uses.atoms)
        atoms = XcbAtoms::request(c);
    if (uses.pictures)
        askExtensions(atoms);
    else if (atoms)
        atoms_.emplace(c, *atoms);
}

XcbConnection::~XcbConnection()
{
    // A System V segment stays in the kernel's table until the server has
    // let go: wait for that, so that none is left when the connection goes.
    if (systemVAttached_) {
        XcbError error;
        takeReply(xcb_get_input_focus_reply, get(), xcb_get_input_focus(get()), error);
    }
}

const XcbAtoms& XcbConnection::atoms() const
{
    if (!atoms_)
        throw std::logic_error("the atoms are used on a connection made without them");
    return *atoms_;
}

void XcbConnection::askExtensions(const std::optional<XcbAtoms::Cookies>& atoms)
{
    xcb_connection_t* c = get();
    // The one wait: both extensions' replies, the atoms' right behind them.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);

    // The versions are on their way while the atoms are read, and answered
    // long before anyone asks.
    if (shm && shm->present)
        shmVersion_ = xcb_shm_query_version(c);
    // XFixes wants its version negotiated before any other request of it.
    if (xfixes && xfixes->present)
        xfixesVersion_ = xcb_xfixes_query_version(c, 4, 0);
    xcb_flush(c);
    if (atoms)
        atoms_.emplace(c, *atoms);
}

void XcbConnection::settleExtensions() const
{
    std::call_once(extensionsSettled_, [this] {
        xcb_connection_t* c = get();
        XcbError error;
        if (xfixesVersion_)
            xfixes_ = takeReply(xcb_xfixes_query_version_reply, c, *xfixesVersion_, error) != nullptr;
        if (!shmVersion_)
            return;
        const auto version = takeReply(xcb_shm_query_version_reply, c, *shmVersion_, error);
        if (!version)
            return;
        const bool serverTakesFds =
            version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);

        // A one-page segment shows whether the server can attach ours at all
        // (a remote display, or one in another IPC namespace, may not).
        std::vector<ShmSegment::Kind> kinds;
        if (serverTakesFds && onLocalSocket(c))
            kinds.push_back(ShmSegment::Kind::FileBacked);
        kinds.push_back(ShmSegment::Kind::SystemV);
        for (const ShmSegment::Kind kind : kinds) {
            const ShmSegmentMaker maker(c, root(), kind);
            if (maker.make(1)) {
                shmSegments_ = maker;
                sharedMemory_ = true;
                systemVAttached_ = kind == ShmSegment::Kind::SystemV;
                return;
            }
        }
    });
}

bool XcbConnection::hasSharedMemory() const
{
    settleExtensions();
    return sharedMemory_;
}

const ShmSegmentMaker& XcbConnection::shmSegments() const
{
    settleExtensions();
    return shmSegments_;
}

bool XcbConnection::hasXFixes() const
{
    settleExtensions();
    return xfixes_;
}

void XcbConnection::collectVisualFormats()
{
    const xcb_setup_t* setup = xcb_get_setup(get());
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
    return xcb_get_setup(get())->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
}

void XcbConnection::discardQueuedEvents() const
{
    // Only what libxcb has already read: waiting for replies reads the rest in.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(get()))
        std::free(event);
}

} // namespace tessagrab
