/*
 * Marks areas with real input on a private X server and checks the rectangle returned, the windows
 * left mapped and the state of the grabs. The marking blocks, so it runs on a thread of its own
 * while the test's thread waits for the grab and then sends xdotool commands. The marker, the
 * probe and the driver each get their own connection to the same server. One set of cases ends
 * markings in different ways; the other has a further client hold a grab, and both finish with an
 * ordinary marking to show that the marker can be used again.
 */
#include "marking/AreaMarker.h"
#include "x11/XcbConnection.h"

#include "MarkingDriver.h"
#include "PictureFiles.h"
#include "TestConnection.h"
#include "XvfbServer.h"

#include "core/CaptureFailure.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tessagrab::Picture;
using tessagrab::testing::noisePicture;
using tessagrab::testing::TestConnection;
using tessagrab::testing::XvfbServer;
using tessagrab::Rect;
using tessagrab::XcbConnection;

template <typename T>
using Reply = tessagrab::XcbReply<T>;

class AreaMarkerTest : public ::testing::Test {
protected:
    AreaMarkerTest()
        : server_({.width = 640, .height = 480}), frozen_(noisePicture(640, 480, 5)),
          marker_(server_.displayName().c_str()), probeConnection_(server_.displayName()),
          probe_(probeConnection_.get()), driver_(server_.displayName())
    {
    }

    // The marking thread uses marker_ and frozen_ until the future is ready, so the test's thread
    // keeps to the other connections meanwhile.
    std::future<std::optional<Rect>> startMarking()
    {
        return std::async(std::launch::async, [this] { return tessagrab::markArea(marker_, frozen_); });
    }

    std::optional<Rect> mark(const std::string& commands)
    {
        auto marking = startMarking();
        // Input sent before the grab is in place would not reach the marking, which would then
        // wait for a gesture already gone.
        driver_.waitUntilGrabbed();
        driver_.xdotool(commands);
        // The destructor of a future from std::async waits for its thread. Throwing without the
        // Escape first would therefore hang here instead of failing the test.
        if (marking.wait_for(10s) != std::future_status::ready) {
            driver_.xdotool("key Escape"); // so that the marking thread ends and the test can report
            throw std::runtime_error("the marking did not end after: " + commands);
        }
        // An exception thrown by markArea on the other thread comes out here.
        return marking.get();
    }

    int mappedWindows() { return driver_.mappedTopLevels(); }

    // Declared first, so that the server runs before the connections below are opened and outlives
    // them when the members are destroyed in reverse order.
    XvfbServer server_;
    Picture frozen_;
    XcbConnection marker_;
    TestConnection probeConnection_;
    xcb_connection_t* probe_;
    tessagrab::testing::MarkingDriver driver_;
};

struct Marking {
    const char* name;
    const char* xdotool;
    // Empty when the marking is cancelled or encloses no area.
    std::optional<Rect> result;
};

void PrintTo(const Marking& marking, std::ostream* out)
{
    *out << marking.name;
}

class AreaMarkings : public AreaMarkerTest, public ::testing::WithParamInterface<Marking> {};

// The second marking is the same in each case: from 20, 30 to 60, 50 gives 40 x 20. It would fail
// if the first had left a grab or a pressed button behind.
TEST_P(AreaMarkings, EndAsTheUserChoseAndLeaveNothingBehind)
{
    EXPECT_EQ(mark(GetParam().xdotool), GetParam().result);
    EXPECT_EQ(mappedWindows(), 0);
    // The next marking grabs again and works.
    EXPECT_EQ(mark("mousemove 20 30 mousedown 1 mousemove 60 50 mouseup 1"), (Rect{20, 30, 40, 20}));
    EXPECT_EQ(mappedWindows(), 0);
}

// Sizes are plain differences between the corners, so 600 to 639 is 39 wide. An arrow key moves by
// 1 and with shift by 10: in "Keyboard" two shifted steps and a single one give 21, and 1 + 10
// down gives 11. In "DragThenKeys" the corner goes from 50, 60 to 49, 70, which is 39 x 60 from
// 10, 10. A mouseup after the key that ends the marking lets the button go for the next one.
const Marking markings[] = {
    {"Drag", "mousemove 100 100 mousedown 1 mousemove 200 150 mousemove 300 250 mouseup 1", Rect{100, 100, 200, 150}},
    {"DragUpLeft", "mousemove 300 250 mousedown 1 mousemove 100 100 mouseup 1", Rect{100, 100, 200, 150}},
    {"DragPastTheEdge", "mousemove 600 400 mousedown 1 mousemove 639 479 mouseup 1", Rect{600, 400, 39, 79}},
    {"Keyboard", "mousemove 200 200 key shift+Right shift+Right Right Down shift+Down Return", Rect{200, 200, 21, 11}},
    {"DragThenKeys", "mousemove 10 10 mousedown 1 mousemove 50 60 key Left shift+Down Return mouseup 1", Rect{10, 10, 39, 60}},
    {"Escape", "mousemove 100 100 mousedown 1 mousemove 200 200 key Escape mouseup 1", std::nullopt},
    {"RightButton", "mousemove 100 100 mousedown 1 mousemove 200 200 click 3 mouseup 1", std::nullopt},
    {"ClickWithoutDrag", "mousemove 100 100 click 1", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Paths, AreaMarkings, ::testing::ValuesIn(markings),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's grab: a clear failure after about a second, nothing left
// behind, and the marking works once the grab has gone.
struct HeldGrab {
    const char* name;
    // True holds the pointer, false the keyboard.
    bool pointer;
    const char* message;
};

void PrintTo(const HeldGrab& grab, std::ostream* out)
{
    *out << grab.name;
}

class AreaMarkerGrabs : public AreaMarkerTest, public ::testing::WithParamInterface<HeldGrab> {};

TEST_P(AreaMarkerGrabs, FailClearlyWhileAnotherProgramHoldsAGrab)
{
    // A grab belongs to the client that made it, so the holder needs a connection apart from the
    // marker's and the probe's.
    const TestConnection holding(server_.displayName());
    xcb_connection_t* holder = holding.get();
    const xcb_window_t root = holding.root();
    if (GetParam().pointer) {
        // Waiting for the reply makes sure the server has handled the grab before the marking
        // starts. The reply is malloc'ed by xcb and freed here.
        std::free(xcb_grab_pointer_reply(holder, xcb_grab_pointer(holder, 0, root, 0, XCB_GRAB_MODE_ASYNC,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                                  XCB_CURRENT_TIME),
                                         nullptr));
    } else {
        std::free(xcb_grab_keyboard_reply(
            holder, xcb_grab_keyboard(holder, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
    }

    const auto start = std::chrono::steady_clock::now();
    try {
        // Called on the test's own thread, since it should give up without any input.
        tessagrab::markArea(marker_, frozen_);
        ADD_FAILURE() << "no error";
    } catch (const tessagrab::CaptureFailure& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the marker keeps trying for a while before it fails; the upper
    // one that it does not wait for the holder to let go.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(mappedWindows(), 0);

    // Our own grabs are gone too: the probe can take both.
    Reply<xcb_grab_pointer_reply_t> pointer(
        xcb_grab_pointer_reply(probe_, xcb_grab_pointer(probe_, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                        XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr));
    // With the keyboard held, success here means the marker holds no pointer grab after its
    // failure.
    if (GetParam().pointer)
        EXPECT_EQ(pointer->status, XCB_GRAB_STATUS_ALREADY_GRABBED); // the holder's
    else
        EXPECT_EQ(pointer->status, XCB_GRAB_STATUS_SUCCESS);
    // The probe's own grab would block the marking below. An ungrab has no reply to wait for, so
    // the flush is what sends it.
    xcb_ungrab_pointer(probe_, XCB_CURRENT_TIME);
    xcb_flush(probe_);

    // Released and processed before the probe looks at grabs again.
    xcb_ungrab_pointer(holder, XCB_CURRENT_TIME);
    // Both are released whichever was taken: the server ignores an ungrab from a client that does
    // not hold that grab.
    xcb_ungrab_keyboard(holder, XCB_CURRENT_TIME);
    holding.sync();
    EXPECT_EQ(mark("mousemove 20 30 mousedown 1 mousemove 60 50 mouseup 1"), (Rect{20, 30, 40, 20}));
}

INSTANTIATE_TEST_SUITE_P(Held, AreaMarkerGrabs,
                         ::testing::Values(HeldGrab{"Pointer", true, "cannot grab the pointer: another program holds it"},
                                           HeldGrab{"Keyboard", false, "cannot grab the keyboard: another program holds it"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
