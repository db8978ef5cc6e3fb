/*
 * Takes screenshots through the desktop portal on a headless sway, first with a real portal chain
 * and then with a fake portal that gives a chosen answer. A test starts a bus, exports its
 * address, puts a portal on it where it needs one, and only then opens the capturer. The fake is
 * handed a response code and, for success, the address of a picture that grim wrote beforehand.
 * The tests check the pixels, the error messages and whether the picture's file is left on disk.
 */
#include "FakeScreenshotPortal.h"
#include "PortalChain.h"
#include "WaylandTestFixture.h"

#include <tessagrab/CaptureError.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tessagrab;
using namespace tessagrab::testing;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Through the portal alone, as on a compositor without screen-copy.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_.exportEnvironment();
        setenv("TESSAGRAB_BACKEND", "portal", 1);
    }
    void TearDown() override
    {
        unsetenv("TESSAGRAB_BACKEND");
        // The bus ends with the test that started it, so its address must not stay in the
        // process's environment for the next one.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Returns the message of the CaptureError that the call throws. Without an error it records a
    // failure and returns an empty string; an exception of another type passes through to the
    // test.
    static std::string expectFailure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const CaptureError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    SwaySession session_;
};

// The files xdg-desktop-portal-wlr may leave: it writes its picture to /tmp.
std::vector<fs::path> picturesInTmp()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("/tmp"))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path());
    return found;
}

TEST_F(PortalTest, RealPortalChainGivesTheDesktopAndItsRegions)
{
    PortalChain portal(session_);
    portal.exportBus();
    const auto before = picturesInTmp();

    const Capturer capturer = Capturer::open();
    EXPECT_THAT(capturer.backendName(), HasSubstr("desktop portal"));
    const Picture desktop = capturer.desktop();
    EXPECT_TRUE(samePixels(desktop, grimPicture(session_)));
    // The region reaches past the 1280 x 720 desktop and is cut to what exists: 1280 - 1200 = 80
    // wide and 720 - 600 = 120 high.
    const Rect region{1200, 600, 200, 200};
    const Picture part = capturer.desktop({.region = region});
    EXPECT_EQ(part.width(), 80);
    EXPECT_EQ(part.height(), 120);
    EXPECT_TRUE(samePixels(part, grimPicture(session_, geometryOf({1200, 600, 80, 120}))));
    // The portal's file in /tmp is gone once read.
    EXPECT_EQ(picturesInTmp(), before);
}

TEST_F(PortalTest, CancelledFailedAndMissingPortalsSaySo)
{
    PortalChain bus(session_, false);
    bus.exportBus();
    // This has to run before a fake portal joins the bus, because it expects that opening the
    // capturer already fails.
    EXPECT_THAT(expectFailure([] { Capturer::open(); }),
                AllOf(HasSubstr("sway on " + session_.waylandDisplay()), HasSubstr("no desktop portal with Screenshot")));

    const struct {
        std::uint32_t code;
        const char* message;
    } answers[] = {{1, "the desktop portal's screenshot was cancelled"},
                   {2, "the desktop portal could not take the screenshot"}};
    for (const auto& answer : answers) {
        // The fake lives for one round, so the next one can take its place on the same bus. The
        // single request counted below shows that a refusal is not tried again.
        FakeScreenshotPortal fake(bus.busAddress(), answer.code);
        const Capturer capturer = Capturer::open();
        EXPECT_THAT(expectFailure([&] { capturer.desktop(); }), HasSubstr(answer.message));
        EXPECT_EQ(fake.requests(), 1);
    }
}

TEST_F(PortalTest, FileIsRemovedOnlyFromATemporaryFolder)
{
    PortalChain bus(session_, false);
    bus.exportBus();
    const Picture truth = grimPicture(session_);
    // Among the user's files, not in a temporary folder (the build, and so
    // the test's working folder, may well lie in one).
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && *home);
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path keptFolder = fs::path(home) / ("tessagrab-portal-pictures-" + std::to_string(getpid()));
    const fs::path kept = keptFolder / "Screenshot.png";
    fs::create_directories(keptFolder);
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char temporary[] = "/tmp/tessagrab-portal-file-XXXXXX";
    ASSERT_TRUE(mkdtemp(temporary));
    const fs::path removed = fs::path(temporary) / "screenshot.png";
    for (const fs::path& file : {kept, removed}) {
        SCOPED_TRACE(file.string());
        // grim writes the file that the fake then names as its screenshot. Both rounds must give
        // the same picture; they differ only in whether the file survives.
        ChildProcess::run({"grim", file.string()}, {.environment = session_.environment()});
        FakeScreenshotPortal fake(bus.busAddress(), 0, "file://" + file.string());
        EXPECT_TRUE(samePixels(Capturer::open().desktop(), truth));
    }
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(removed));
    fs::remove_all(temporary);
    fs::remove_all(keptFolder);
}

} // namespace

namespace {

TEST_F(PortalTest, AreaIsMarkedThroughTheDesktopsOwnTool)
{
    PortalChain bus(session_, false);
    bus.exportBus();
    {
        // Cancelling is an ordinary outcome for area() and gives an empty optional, whereas
        // desktop() throws on the same code 1. The block ends this fake before the next one joins
        // the bus.
        FakeScreenshotPortal cancelled(bus.busAddress(), 1);
        EXPECT_FALSE(Capturer::open().area().has_value());
        EXPECT_TRUE(cancelled.interactive());
    }
    char temporary[] = "/tmp/tessagrab-portal-area-XXXXXX";
    ASSERT_TRUE(mkdtemp(temporary));
    const fs::path file = fs::path(temporary) / "area.png";
    // This 30 x 40 cut plays the part of what a user marked, so area() must return the file as it
    // is.
    ChildProcess::run({"grim", "-g", "10,20 30x40", file.string()}, {.environment = session_.environment()});
    const Picture truth = grimPicture(session_, "10,20 30x40");
    FakeScreenshotPortal marked(bus.busAddress(), 0, "file://" + file.string());
    const auto picture = Capturer::open().area();
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(samePixels(*picture, truth));
    EXPECT_TRUE(marked.interactive());
    EXPECT_FALSE(fs::exists(file));
    fs::remove_all(temporary);
}

} // namespace
