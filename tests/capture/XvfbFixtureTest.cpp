#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <poll.h>

#include <gtest/gtest.h>

using tessagrab::testing::XvfbServer;

TEST(XvfbServer, StartsAPrivateServerOfTheAskedSize)
{
    XvfbServer server({.width = 640, .height = 480, .depth = 24});
    xcb_connection_t* connection = xcb_connect(server.displayName().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    EXPECT_EQ(screen->width_in_pixels, 640);
    EXPECT_EQ(screen->height_in_pixels, 480);
    xcb_disconnect(connection);
}

TEST(XvfbServer, WaitsForTheWindowManager)
{
    XvfbServer server({.windowManager = true});
    xcb_connection_t* connection = xcb_connect(server.displayName().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    xcb_disconnect(connection);
}

// openbox publishes its check window a moment before it handles maps; with
// windowsManaged a window mapped at once is framed and shown.
TEST(XvfbServer, WithWindowsManagedAWindowMappedAtOnceIsShown)
{
    XvfbServer server({.windowManager = true, .windowsManaged = true});
    xcb_connection_t* connection = xcb_connect(server.displayName().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    bool mapped = false;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!mapped && poll(&readable, 1, 10000) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
        }
    }
    EXPECT_TRUE(mapped);
    xcb_disconnect(connection);
}
