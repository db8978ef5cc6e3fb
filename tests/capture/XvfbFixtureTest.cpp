/*
 * Checks the Xvfb helper that other tests build on: the screen has the size asked for, a server
 * with a window manager accepts connections, and a window mapped right after the start gets shown.
 * Each test starts its own server and looks at it through a separate TestConnection.
 */
#include "TestConnection.h"
#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tessagrab::testing::TestConnection;
using tessagrab::testing::XvfbServer;

TEST(XvfbServer, StartsAPrivateServerOfTheAskedSize)
{
    XvfbServer server({.width = 640, .height = 480, .depth = 24});
    const TestConnection connection(server.displayName());
    EXPECT_EQ(connection.screen().width_in_pixels, 640);
    EXPECT_EQ(connection.screen().height_in_pixels, 480);
}

TEST(XvfbServer, WaitsForTheWindowManager)
{
    XvfbServer server({.windowManager = true});
    EXPECT_NO_THROW(TestConnection{server.displayName()});
}

// openbox publishes its check window a moment before it handles maps; with
// windowsManaged a window mapped at once is framed and shown.
TEST(XvfbServer, WithWindowsManagedAWindowMappedAtOnceIsShown)
{
    XvfbServer server({.windowManager = true, .windowsManaged = true});
    const TestConnection connection(server.displayName());
    const xcb_window_t window = xcb_generate_id(connection.get());
    // Selected as the window is created, so its MapNotify cannot slip by between creation and
    // mapping.
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, connection.root(), 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen().root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection.get(), window);
    xcb_flush(connection.get());

    bool mapped = false;
    while (!mapped) {
        const auto event = connection.nextEvent(10s);
        // No event within 10 seconds ends the loop with mapped still false, which fails the check
        // below.
        if (!event)
            break;
        mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
    }
    EXPECT_TRUE(mapped);
}
