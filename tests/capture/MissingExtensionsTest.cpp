/*
 * Captures from servers that lack an extension, or that cannot reach this process's shared memory,
 * and checks that the pictures come out the same. One suite paints identical windows on two
 * private servers, with and without MIT-SHM, and compares the captures pixel by pixel. The other
 * tests start a server of their own, paint it through one connection, capture through a separate
 * component and count colours. Each first checks which path the component's connection reports,
 * since equal pictures alone would not show that the fallback had run.
 */
#include "CaptureTestFixture.h"
#include "X11Component.h"

#include <gtest/gtest.h>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

constexpr std::uint32_t background = 0x336699, red = 0xff0000, green = 0x00ff00;

// The same windows on a server with MIT-SHM and on one without it.
class SharedMemoryFallback : public ::testing::Test {
protected:
    struct Display {
        explicit Display(bool sharedMemory)
            : server({.width = 800, .height = 600, .sharedMemory = sharedMemory}), screen(server.displayName())
        {
            screen.paintRoot(background);
            windows.push_back(screen.createWindow({10, 20, 300, 200}, red));
            // Reaches 100 pixels past the right and bottom edges of the 800 by 600 screen, so a
            // window that is partly off screen is compared too.
            windows.push_back(screen.createWindow({700, 500, 200, 200}, green));
            // A child of the first window, so the order of creation matters: windows[0] must exist
            // by now.
            windows.push_back(screen.createWindow({15, 25, 40, 30}, green, windows[0].get()));
        }
        // The order of these members matters: the screen connects to the server's display, so the
        // server is constructed first. Destruction runs the other way, and the windows and the
        // connection go before the server ends.
        XvfbServer server;
        TestScreen screen;
        std::vector<TestWindow> windows;
    };

    // Runs once for the suite, so its tests share the two servers; the pointers are plain and
    // TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        withShm_ = new Display(true);
        withoutShm_ = new Display(false);
    }
    static void TearDownTestSuite()
    {
        delete withShm_;
        delete withoutShm_;
    }

    static inline Display* withShm_ = nullptr;
    static inline Display* withoutShm_ = nullptr;
};

bool samePixels(const Picture& a, const Picture& b)
{
    // The loop below takes its bounds from a alone, so the sizes must agree before b is read.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

TEST_F(SharedMemoryFallback, GivesTheSamePixelsWithoutSharedMemory)
{
    X11Component fast(withShm_->server.displayName());
    X11Component plain(withoutShm_->server.displayName());
    // Without these two checks both components could take the same path, and the comparison would
    // prove nothing.
    ASSERT_TRUE(fast.backend().connection().hasSharedMemory());
    ASSERT_FALSE(plain.backend().connection().hasSharedMemory());

    std::vector<std::pair<Picture, Picture>> pairs;
    pairs.emplace_back(fast->CaptureDesktop().toPicture(), plain->CaptureDesktop().toPicture());
    for (std::size_t w = 0; w < 3; ++w) {
        // Window ids belong to their own server, so the same window is looked up separately on
        // each.
        WindowHandle fastId = withShm_->windows[w].get(), plainId = withoutShm_->windows[w].get();
        pairs.emplace_back(fast->CaptureWindow(fastId).toPicture(), plain->CaptureWindow(plainId).toPicture());
    }
    for (CaptureComponent* c : std::initializer_list<CaptureComponent*>{&*fast, &*plain}) {
        // This region hangs over the left and bottom edges. Columns -5 to 771 leave 772 on the
        // screen, and rows 590 to 622 leave 10, which are the sizes expected at the end.
        c->RegionLeft(Variant::int16(-5));
        c->RegionTop(Variant::int16(590));
        c->RegionWidth(Variant::int16(777));
        c->RegionHeight(Variant::int16(33));
        c->UseRegion(Variant::boolean(true));
    }
    pairs.emplace_back(fast->CaptureDesktop().toPicture(), plain->CaptureDesktop().toPicture());

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_FALSE(pairs[i].first.isNull());
        EXPECT_TRUE(samePixels(pairs[i].first, pairs[i].second)) << "capture " << i;
    }
    // Two equally wrong captures would also match, so a few known values are checked. Index 0 is
    // the desktop and 1 to 3 are the windows in order of creation, which makes 3 the child, 40
    // wide.
    EXPECT_EQ(pairs[0].second.pixel(0, 0), opaque(background));
    EXPECT_EQ(pairs[1].second.pixel(0, 0), opaque(red));
    EXPECT_EQ(pairs[3].second.width(), 40);
    EXPECT_EQ(pairs.back().second.width(), 772);
    EXPECT_EQ(pairs.back().second.height(), 10);
}

// A server in an IPC namespace of its own: over the local socket it still
// shares our memory (passed as a file descriptor); over TCP only System V
// ids could reach it, which name nothing of ours there, so the capture
// falls back to plain images.
TEST(SharedMemoryOutOfReach, FallsBackWhenTheServerCannotAttachSegments)
{
    std::unique_ptr<XvfbServer> server;
    try {
        server = std::make_unique<XvfbServer>(XvfbServer::Options{
            .width = 320, .height = 200, .separateSharedMemory = true, .extraArguments = {"-listen", "tcp"}});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no server in an IPC namespace of its own (needs root): " << error.what();
    }
    TestScreen screen(server->displayName());
    screen.paintRoot(background);
    TestWindow window = screen.createWindow({10, 20, 30, 40}, red);

    for (const auto& [host, shared] : {std::pair{"", true}, std::pair{"127.0.0.1", false}}) {
        X11Component component(host + server->displayName());
        EXPECT_EQ(component.backend().connection().hasSharedMemory(), shared) << "host " << host;
        const Picture picture = component->CaptureDesktop().toPicture();
        // The two counts, 1200 and 62800, add up to the whole screen, so no pixel may have another
        // colour.
        EXPECT_EQ(countColour(picture, opaque(red)), 30 * 40);
        EXPECT_EQ(countColour(picture, opaque(background)), 320 * 200 - 30 * 40);
    }
}

TEST(MissingXFixes, CapturesGoOnWithoutThePointer)
{
    XvfbServer server({.width = 320, .height = 200, .extraArguments = {"-extension", "XFIXES"}});
    TestScreen screen(server.displayName());
    screen.paintRoot(background);
    // With no source window and the root as destination, the pointer goes to 100,100 of the
    // screen, well inside the picture. The sync makes the server handle this before the capture,
    // which comes over another connection.
    xcb_warp_pointer(screen.get(), XCB_WINDOW_NONE, screen.root(), 0, 0, 0, 0, 100, 100);
    screen.sync();

    X11Component component(server.displayName());
    ASSERT_FALSE(component.backend().connection().hasXFixes());
    component->CaptureMousePointer(Variant::boolean(true));
    const Picture picture = component->CaptureDesktop().toPicture();
    // A pointer drawn into the picture would take pixels away from the full 64000.
    EXPECT_EQ(countColour(picture, opaque(background)), 320 * 200);
    EXPECT_TRUE(component->CaptureMousePointer().isTrue()) << "the setting stays as written";
}

} // namespace
