#include "XvfbServer.h"

#include <xcb/xcb.h>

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
