/*
 * These tests run the interactive area capture against a real server, with xdotool playing the
 * user. CaptureArea blocks until the marking ends, so it runs on a second thread while the test
 * thread waits for the grab, sends the input and collects the result. The expected pixels are cut
 * from a desktop capture made beforehand, and the overlay's removal is checked by counting mapped
 * top-level windows.
 */
#include "CaptureTestFixture.h"
#include "ChildProcess.h"
#include "MarkingDriver.h"
#include "PictureFiles.h"
#include "TestConnection.h"

#include <xcb/xcb.h>

#include <future>
#include <memory>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

class AreaCapture : public CaptureTestFixture<false> {
protected:
    AreaCapture() : driver_(server().displayName()) {}

    // Runs CaptureArea on a thread of its own while the test plays the user.
    Variant captureArea(const std::string& commands, const std::function<void()>& whileMarking = {})
    {
        auto marking = std::async(std::launch::async, [this] { return component().CaptureArea(); });
        // Input sent before the grab would not reach the marking, and the capture would then wait
        // for a user who has already finished.
        driver_.waitUntilGrabbed();
        if (whileMarking)
            whileMarking();
        driver_.xdotool(commands);
        if (marking.wait_for(10s) != std::future_status::ready) {
            // Escape ends the marking. Without it the future's destructor, which waits for the
            // thread of std::async, would hang while the exception leaves this function.
            driver_.xdotool("key Escape");
            throw std::runtime_error("CaptureArea did not return after: " + commands);
        }
        // An exception thrown by CaptureArea on the other thread comes out here.
        return marking.get();
    }

    static Picture crop(const Picture& picture, int left, int top, int width, int height)
    {
        // The source's stride is kept, so each copied row starts one full source row further on;
        // `left` counts pixels, not bytes.
        return Picture::copyOf(width, height, picture.stride(), picture.row(top) + left, picture.format());
    }

    MarkingDriver driver_;
};

TEST_F(AreaCapture, GivesThePixelsOfTheFrozenScreen)
{
    TestWindow a = screen().createWindow({100, 50, 200, 150}, red);
    TestWindow b = screen().createWindow({250, 120, 100, 100}, green);
    const Picture before = capture(component().CaptureDesktop());

    // A window that appears while the user marks is not in the picture: it
    // shows what the user saw when the screen froze.
    TestWindow late;
    // The marking starts at (150, 100) and ends at (350, 250), which gives 200 by 150 pixels; the
    // stop in between does not count.
    const Variant result = captureArea("mousemove 150 100 mousedown 1 mousemove 250 200 mousemove 350 250 mouseup 1",
                                       [&] { late = screen().createWindow({0, 0, 600, 400}, blue); });
    const Picture marked = capture(result);
    EXPECT_TRUE(samePixels(marked, crop(before, 150, 100, 200, 150)));
    EXPECT_EQ(marked.pixel(0, 0), opaque(red));
    // This is (349, 219) on the screen, the last pixel of the green window; the next check lies 30
    // rows lower, on the root.
    EXPECT_EQ(marked.pixel(199, 119), opaque(green));
    EXPECT_EQ(marked.pixel(199, 149), opaque(background));
    EXPECT_TRUE(component().CapturedPicture().toPicture() == marked);
    // The three are the two windows and the late one.
    EXPECT_EQ(driver_.mappedTopLevels(), 3) << "the overlay is still there";
}

// The pointer is in the picture as CaptureMousePointer asks, where it was
// when the screen froze, not where the marking left it.
TEST_F(AreaCapture, PointerAsItWasWhenTheScreenFroze)
{
    driver_.xdotool("mousemove 150 150");
    const Picture without = capture(component().CaptureDesktop());
    component().CaptureMousePointer(Variant::boolean(true));
    const Picture with = capture(component().CaptureDesktop());
    // If the pointer left no trace in the desktop capture, the comparisons below would pass
    // without proving anything.
    ASSERT_FALSE(samePixels(crop(with, 100, 100, 100, 100), crop(without, 100, 100, 100, 100)))
        << "the server's pointer image does not show";

    const char* marking = "mousemove 100 100 mousedown 1 mousemove 200 200 mouseup 1";
    EXPECT_TRUE(samePixels(capture(captureArea(marking)), crop(with, 100, 100, 100, 100)));
    // The first marking left the pointer at (200, 200), so it is put back before the second.
    driver_.xdotool("mousemove 150 150");
    component().CaptureMousePointer(Variant::boolean(false));
    EXPECT_TRUE(samePixels(capture(captureArea(marking)), crop(without, 100, 100, 100, 100)));
}

TEST_F(AreaCapture, KeyboardMarksFromThePointer)
{
    TestWindow a = screen().createWindow({300, 300, 50, 50}, red);
    const Picture before = capture(component().CaptureDesktop());
    // From (290, 295), two shifted steps of 10 give a width of 20; one shifted step and a plain
    // step of 1 give a height of 11.
    const Picture marked =
        capture(captureArea("mousemove 290 295 key shift+Right shift+Right shift+Down Down Return"));
    EXPECT_TRUE(samePixels(marked, crop(before, 290, 295, 20, 11)));
}

TEST_F(AreaCapture, CancelGivesEmptyAndKeepsTheLatestPicture)
{
    const Picture desktop = capture(component().CaptureDesktop());
    // Escape, the right button, and a click that marks no area each cancel.
    const char* cancels[] = {
        "mousemove 100 100 mousedown 1 mousemove 200 200 key Escape mouseup 1",
        "mousemove 100 100 mousedown 1 mousemove 200 200 click 3 mouseup 1",
        "mousemove 100 100 click 1",
    };
    for (const char* cancel : cancels) {
        SCOPED_TRACE(cancel);
        EXPECT_TRUE(captureArea(cancel).isEmpty());
        EXPECT_TRUE(component().CapturedPicture().toPicture() == desktop);
        EXPECT_EQ(driver_.mappedTopLevels(), 0);
    }
    // And the next marking works.
    EXPECT_EQ(capture(captureArea("mousemove 10 10 mousedown 1 mousemove 30 40 mouseup 1")).width(), 20);
}

TEST_F(AreaCapture, FailsClearlyWhileAnotherProgramHoldsThePointer)
{
    auto holding = std::make_unique<tessagrab::testing::TestConnection>(server().displayName());
    xcb_connection_t* holder = holding->get();
    // Waiting for the reply makes sure that the grab is in force before CaptureArea tries its own.
    std::free(xcb_grab_pointer_reply(holder, xcb_grab_pointer(holder, 0, screen().root(), 0, XCB_GRAB_MODE_ASYNC,
                                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                     nullptr));
    EXPECT_EQ(errorOf([&] { component().CaptureArea(); }),
              "CaptureArea: cannot grab the pointer: another program holds it");
    // A grab ends with the connection that made it, so the pointer is free again from here on.
    holding.reset();
    EXPECT_EQ(driver_.mappedTopLevels(), 0);
    EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024); // still usable
}

TEST_F(AreaCapture, GoesToTheClipboardLikeEveryCapture)
{
    TestWindow a = screen().createWindow({100, 100, 100, 100}, green);
    component().CopyToClipboard(Variant::boolean(true));
    const Picture marked = capture(captureArea("mousemove 90 90 mousedown 1 mousemove 150 130 mouseup 1"));
    // The clipboard is taken on the clipboard's thread: read until it is ours.
    std::vector<std::uint8_t> png;
    // An empty output means that there is no picture to read yet; after 200 attempts the assertion
    // below fails.
    for (int attempt = 0; attempt < 200 && png.empty(); ++attempt) {
        png = ChildProcess::run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"},
                                {.environment = {"DISPLAY=" + server().displayName()}})
                  .output;
    }
    ASSERT_FALSE(png.empty());
    // PNG is lossless, so the pixels must match exactly.
    EXPECT_TRUE(samePixels(decodePng(png), marked));
}

} // namespace
