// The real program with the real component, under a private Xvfb with
// openbox, driven from the keyboard through xdotool.
#include "DemoProcess.h"

#include "ChildProcess.h"
#include "PictureFiles.h"
#include "TestConnection.h"
#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using tessagrab::Picture;
using tessagrab::testing::ChildProcess;
using tessagrab::testing::decodePng;
using tessagrab::testing::TestConnection;
using tessagrab::testing::XvfbServer;

namespace {

using namespace std::chrono_literals;

template <typename T>
using Reply = tessagrab::XcbReply<T>;

struct Point {
    int x;
    int y;
};

// A picture of the whole screen, 0x00RRGGBB per pixel.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xffffff; }
    bool operator==(const Shot&) const = default;
};

// Polls `done` until it holds or the deadline passes; the pause is only
// between looks at something that has no event of its own (the screen's pixels).
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The test's own view of the X server.
class Display {
public:
    explicit Display(const std::string& name) : test_(name), connection_(test_.get()), screen_(&test_.screen()) {}

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    xcb_atom_t atom(const char* name) const { return test_.atom(name); }

    std::vector<std::uint32_t> property32(xcb_window_t window, const char* name, xcb_atom_t type,
                                          std::uint32_t maxWords = 1024) const
    {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, atom(name), type, 0, maxWords), nullptr));
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    std::string title(xcb_window_t window) const
    {
        const Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"),
                                                    atom("UTF8_STRING"), 0, 1024),
                                   nullptr));
        if (!reply)
            return {};
        return {static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
    }

    // The managed window whose title starts with `prefix`, once there is one.
    std::optional<xcb_window_t> findWindow(const std::string& prefix) const
    {
        for (const std::uint32_t window : property32(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
            if (title(window).rfind(prefix, 0) == 0)
                return window;
        return std::nullopt;
    }

    std::optional<xcb_window_t> activeWindow() const
    {
        const auto active = property32(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return active.empty() ? std::nullopt : std::optional<xcb_window_t>(active.front());
    }

    // The window's top-left corner on the screen.
    Point origin(xcb_window_t window) const
    {
        const Reply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0),
                                            nullptr));
        return {reply->dst_x, reply->dst_y};
    }

    Shot shoot() const
    {
        const Reply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0,
                                              screen_->width_in_pixels, screen_->height_in_pixels, ~0u),
                                nullptr));
        Shot shot{screen_->width_in_pixels, screen_->height_in_pixels, {}};
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
        shot.pixels.assign(data, data + static_cast<std::size_t>(shot.width) * shot.height);
        return shot;
    }

    // The screen once it has stopped changing.
    Shot settledShot() const
    {
        Shot last = shoot();
        int same = 0;
        waitFor([&] {
            Shot next = shoot();
            same = next == last ? same + 1 : 0;
            last = std::move(next);
            return same >= 3;
        });
        return last;
    }

    // An unmanaged window of one colour, drawn by the server itself.
    void paintBlock(int x, int y, int width, int height, std::uint32_t colour) const
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        test_.sync();
    }

private:
    TestConnection test_;
    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
};

int runXdotool(const std::string& display, const std::vector<std::string>& arguments);

int pressKeys(const std::string& display, const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments{"key", "--delay", "30"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return runXdotool(display, arguments);
}

int runXdotool(const std::string& display, const std::vector<std::string>& xdotoolArguments)
{
    std::vector<std::string> arguments{"xdotool"};
    arguments.insert(arguments.end(), xdotoolArguments.begin(), xdotoolArguments.end());
    return ChildProcess::run(arguments, {.environment = {"DISPLAY=" + display}}).exitStatus;
}

// Equal as they look: Qt keeps window icons premultiplied, so a nearly
// transparent pixel's colour comes back rounded.
bool samePremultiplied(std::uint32_t a, std::uint32_t b)
{
    const auto channel = [](std::uint32_t pixel, int shift) {
        return static_cast<int>((pixel >> shift & 0xff) * (pixel >> 24) + 127) / 255;
    };
    if ((a >> 24) != (b >> 24))
        return false;
    for (const int shift : {0, 8, 16})
        if (std::abs(channel(a, shift) - channel(b, shift)) > 1)
            return false;
    return true;
}

std::vector<std::uint8_t> readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::uint32_t blockColour = 0x2a7fd4;
constexpr int blockWidth = 200;
constexpr int blockHeight = 100;
const std::string titlePrefix = "Tessagrab ActiveX dll V";

int countColour(const Shot& shot, std::uint32_t colour)
{
    int n = 0;
    for (const std::uint32_t p : shot.pixels)
        n += (p & 0xffffff) == colour;
    return n;
}

// How many pixels of the `width` x `height` area differ between `a` at
// `inA` and `b` at `inB`; rows from `skipFrom` to before `skipTo` are left out.
int differences(const Shot& a, Point inA, const Shot& b, Point inB, int width, int height, int skipFrom = 0,
                int skipTo = 0)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        if (y < skipFrom || y >= skipTo)
            for (int x = 0; x < width; ++x)
                n += a.at(inA.x + x, inA.y + y) != b.at(inB.x + x, inB.y + y);
    return n;
}

class DemoUnderOpenbox : public ::testing::Test {
protected:
    DemoUnderOpenbox() : server({.width = 1280, .height = 800, .windowManager = true}), display(server.displayName())
    {
    }

    void SetUp() override
    {
        display.paintBlock(0, 0, blockWidth, blockHeight, blockColour);
        demo.emplace(std::vector<std::string>{"DISPLAY=" + server.displayName()},
                     std::vector<std::string>{"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"});
        ASSERT_TRUE(waitFor([&] { return (window = display.findWindow(titlePrefix)).has_value(); }))
            << demo->errorOutput();
        ASSERT_TRUE(waitFor([&] { return display.activeWindow() == window; }));
    }

    // "&Desktop" by the keyboard. Gives the place on the screen where the
    // picture area shows the picture's top-left pixel, found by the block that
    // stands at the desktop's top-left corner.
    Point captureDesktop(Shot& before, Shot& after)
    {
        before = display.settledShot();
        EXPECT_EQ(countColour(before, blockColour), blockWidth * blockHeight);
        EXPECT_EQ(pressKeys(server.displayName(), {"alt+c", "d"}), 0);
        EXPECT_TRUE(waitFor([&] { return countColour(display.shoot(), blockColour) >= 2 * blockWidth * blockHeight; }));
        after = display.settledShot();
        const Point client = display.origin(*window);
        for (int y = client.y; y < after.height; ++y)
            for (int x = client.x; x < after.width; ++x)
                if (after.at(x, y) == blockColour)
                    return {x, y};
        ADD_FAILURE() << "the desktop's picture does not show";
        return {0, 0};
    }

    XvfbServer server;
    Display display;
    std::optional<DemoProcess> demo;
    std::optional<xcb_window_t> window;
};

// The part of the picture area compared: clear of Label2, which stands in
// front of the picture from 568, 376.
constexpr int comparedWidth = 560;
constexpr int comparedHeight = 370;

TEST_F(DemoUnderOpenbox, DesktopFromTheKeyboardShowsTheDesktopWithoutTheMenu)
{
    Shot before, after;
    const Point picture = captureDesktop(before, after);
    // The desktop as it stood before the menu opened: the block, the black
    // root and this window with its empty picture area. A menu caught in the
    // capture would differ from it.
    EXPECT_EQ(differences(after, picture, before, {0, 0}, comparedWidth, comparedHeight), 0);

    EXPECT_EQ(pressKeys(server.displayName(), {"alt+f", "x"}), 0);
    const DemoProcess::Exit exit = demo->wait(20);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0) << demo->errorOutput();
}

TEST_F(DemoUnderOpenbox, ActiveWindowShowsTheWindowsOwnPixels)
{
    Shot first, withDesktop;
    const Point picture = captureDesktop(first, withDesktop);

    ASSERT_EQ(pressKeys(server.displayName(), {"alt+c", "a"}), 0);
    Shot withWindow;
    ASSERT_TRUE(waitFor([&] { return (withWindow = display.settledShot()) != withDesktop; }));

    // The picture starts at the window's frame, at or before the client's corner.
    const Point client = display.origin(*window);
    std::optional<Point> found;
    for (int dy = 0; dy <= 40 && !found; ++dy)
        for (int dx = 0; dx <= 10 && !found; ++dx) {
            const Point frame{client.x - dx, client.y - dy};
            if (differences(withWindow, picture, withDesktop, frame, 60, 20) == 0)
                found = frame;
        }
    ASSERT_TRUE(found.has_value()) << "the picture does not show this window";
    EXPECT_EQ(differences(withWindow, picture, withDesktop, *found, comparedWidth, comparedHeight), 0);

    // The close button (openbox's Alt+F4) ends the program as "E&xit" does.
    EXPECT_EQ(pressKeys(server.displayName(), {"alt+F4"}), 0);
    const DemoProcess::Exit exit = demo->wait(20);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0) << demo->errorOutput();
}

TEST_F(DemoUnderOpenbox, DesktopFromTheToolbarsDropDownShowsNoMenu)
{
    Shot first, withDesktop;
    const Point picture = captureDesktop(first, withDesktop);

    // The arrow beside the button, in the toolbar's 56 pixels above the picture area.
    const Point client = display.origin(*window);
    const int toolbarTop = picture.y - 2 - 56;
    ASSERT_EQ(runXdotool(server.displayName(), {"mousemove", std::to_string(client.x + 95),
                                                std::to_string(toolbarTop + 28)}),
              0);
    const Shot before = display.settledShot();
    ASSERT_EQ(runXdotool(server.displayName(), {"click", "1"}), 0);
    ASSERT_TRUE(waitFor([&] { return display.shoot() != before; })); // the drop-down is open
    ASSERT_EQ(pressKeys(server.displayName(), {"Down", "Return"}), 0);
    Shot after;
    ASSERT_TRUE(waitFor([&] {
        after = display.settledShot();
        return differences(after, picture, withDesktop, {0, 0}, comparedWidth, comparedHeight) != 0;
    }));

    // The desktop as it stood before the drop-down opened, but for the toolbar,
    // whose button is still held down while the entry's command runs.
    EXPECT_EQ(differences(after, picture, before, {0, 0}, comparedWidth, comparedHeight, toolbarTop, picture.y), 0);
}

// What a panel or a window switcher shows: _NET_WM_ICON holds each drawing
// the build rendered, at its own size, pixel for pixel.
TEST_F(DemoUnderOpenbox, OffersItsIconAtEverySizeAsDrawn)
{
    const std::vector<std::uint32_t> icons = display.property32(*window, "_NET_WM_ICON", XCB_ATOM_CARDINAL, 1 << 20);
    std::vector<int> sizes;
    for (std::size_t at = 0; at + 2 <= icons.size();) {
        const std::uint32_t width = icons[at], height = icons[at + 1];
        ASSERT_EQ(width, height);
        ASSERT_LE(at + 2 + std::size_t{width} * height, icons.size());
        const std::string file = std::string(TESSAGRAB_ICON_DIR) + "/" + std::to_string(width) + "x" +
                                 std::to_string(width) + "/apps/tessagrab.png";
        const Picture drawn = decodePng(readFile(file));
        ASSERT_EQ(drawn.width(), static_cast<int>(width)) << file;
        int unlike = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                unlike += !samePremultiplied(icons[at + 2 + y * width + x], drawn.pixel(x, y));
        EXPECT_EQ(unlike, 0) << width << " x " << height;
        sizes.push_back(static_cast<int>(width));
        at += 2 + std::size_t{width} * height;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
}

TEST(DemoWithoutDisplay, SaysSoInOneLineAndExitsWithStatus1)
{
    for (const char* display : {"", ":97"}) {
        std::vector<std::string> set;
        std::vector<std::string> unset{"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
        if (*display)
            set.push_back(std::string("DISPLAY=") + display);
        else
            unset.push_back("DISPLAY");
        DemoProcess demo(set, unset);
        const DemoProcess::Exit exit = demo.wait(20);
        EXPECT_TRUE(exit.exited) << "ended by signal " << exit.status;
        EXPECT_EQ(exit.status, 1);
        const std::string& errors = demo.errorOutput();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find("X display"), std::string::npos) << errors;
    }
}

TEST(DemoInAWaylandSession, WithoutACompositorAnsweringRunsOnX11WithoutANote)
{
    XvfbServer server;
    Display display(server.displayName());
    // WAYLAND_DISPLAY names a socket where nothing listens: the captures go to X11.
    DemoProcess demo({"DISPLAY=" + server.displayName(), "WAYLAND_DISPLAY=tessagrab-nothing-here",
                      "XDG_SESSION_TYPE=wayland"},
                     {"QT_QPA_PLATFORM", "TESSAGRAB_BACKEND"});
    ASSERT_TRUE(waitFor([&] {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(display.connection(), xcb_query_tree(display.connection(), display.root()), nullptr));
        return tree && xcb_query_tree_children_length(tree.get()) > 0;
    })) << demo.errorOutput();
    const std::string errors = demo.errorOutput();
    EXPECT_EQ(errors.find("XWayland"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("can be captured"), std::string::npos) << errors;
}

} // namespace
