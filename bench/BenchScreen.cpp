/*
 * Paints the root of a private X server and has that server copy it into shared memory, which
 * gives the bare cost a capture is compared with. The constructor starts the server, connects,
 * paints and attaches one segment. serverCopy reuses that segment, while serverCopyInTurn goes
 * round a list of further ones that grows on demand. Each copy or round trip waits for the
 * server's reply, so a call returns only when the server has finished. The copied pixels are not
 * read here.
 */
#include "BenchScreen.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <stdexcept>

namespace tessagrab::bench {

namespace {

// Gradients put 16 rows at a time, and some windows on top.
void paintContent(xcb_connection_t* c, int width, int height)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    // One strip of 16 rows is refilled for each request, so no client buffer of a whole screen is
    // needed. At 1920 pixels a strip is 1920 * 16 * 4 = 122880 bytes.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * 16);
    for (int y0 = 0; y0 < height; y0 += 16) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < width; ++x)
                rows[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint32_t>(
                    (x * 255 / width) << 16 | ((y0 + y) * 255 / height) << 8 | ((x ^ (y0 + y)) & 0xff));
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width), 16, 0,
                      static_cast<std::int16_t>(y0), 0, screen->root_depth,
                      static_cast<std::uint32_t>(rows.size() * 4), reinterpret_cast<const std::uint8_t*>(rows.data()));
    }
    // The pixmap becomes the root's background, and clearing with width and height 0 covers the
    // whole root with it.
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (int i = 0; i < 8; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t colour = 0x204080u * static_cast<std::uint32_t>(i + 1);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(100 + i * 200),
                          static_cast<std::int16_t>(80 + i * 100), 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &colour);
        xcb_map_window(c, window);
    }
    // The server keeps the contents while the root uses them as its background, so the client's
    // ids can go now.
    xcb_free_pixmap(c, pixmap);
    xcb_free_gc(c, gc);
    // Waiting for a reply makes sure the server has processed all the drawing requests queued
    // above.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

BenchScreen::BenchScreen(int width, int height)
    : server_({.width = width, .height = height, .depth = 24}), width_(width), height_(height)
{
    connection_ = xcb_connect(server_.displayName().c_str(), nullptr);
    if (xcb_connection_has_error(connection_))
        throw std::runtime_error("cannot connect to " + server_.displayName());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    paintContent(connection_, width, height);

    const Attached segment = attach(connection_, screenBytes());
    address_ = segment.address;
    segment_ = segment.id;
    // Faulted in once, as a capture's segment is after its first use.
    serverCopy(0, 0, width, height);
}

BenchScreen::~BenchScreen()
{
    // The constructor's own segment joins the list, so that one loop releases them all. The server
    // itself stops later, when server_ is destroyed after this body.
    inTurn_.push_back({address_, segment_});
    for (const Attached& segment : inTurn_) {
        std::free(xcb_request_check(connection_, xcb_shm_detach_checked(connection_, segment.id)));
        shmdt(segment.address);
    }
    xcb_disconnect(connection_);
}

BenchScreen::Attached BenchScreen::attach(xcb_connection_t* connection, std::size_t bytes)
{
    const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmid < 0)
        throw std::runtime_error("shmget failed");
    Attached segment{shmat(shmid, nullptr, 0), xcb_generate_id(connection)};
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment.id, static_cast<std::uint32_t>(shmid), 0));
    // Marked for removal only after the checked attach has been answered: both sides are attached
    // by then, and the memory disappears with the last detach, even if the process dies.
    shmctl(shmid, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        throw std::runtime_error("the server cannot attach the segment");
    }
    return segment;
}

// The count must be at least 1. Missing segments are attached and written once first, so a call
// with a larger count than before costs extra copies. The list never shrinks: after a count of 9,
// a count of 2 alternates between the first two.
void BenchScreen::serverCopyInTurn(std::size_t count)
{
    while (inTurn_.size() < count) {
        inTurn_.push_back(attach(connection_, screenBytes()));
        copyInto(inTurn_.back().id);
    }
    next_ = (next_ + 1) % count;
    copyInto(inTurn_[next_].id);
}

void BenchScreen::copyInto(xcb_shm_seg_t segment)
{
    std::free(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, 0, 0, static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(height_), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
}

// The rectangle must lie inside the screen. Its pixels start at offset 0 of the segment whatever x
// and y are, so each call overwrites the one before.
void BenchScreen::serverCopy(int x, int y, int width, int height)
{
    std::free(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        nullptr));
}

void BenchScreen::roundTrip()
{
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace tessagrab::bench
