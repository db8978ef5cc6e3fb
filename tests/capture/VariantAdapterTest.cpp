/*
 * These tests drive the component made by createCaptureComponent with a backend that captures
 * nothing and instead logs each call as a line of text. A test calls the component with Variant
 * arguments, then compares the log, the returned pictures or the error text with what it expects.
 * The fixture owns the log and the backend holds a reference to it, so the log stays readable
 * while the component owns the backend. Behaviour is set through fields of the backend, either
 * before it is handed over or later through the fixture's raw pointer.
 */
#include "backend/Backend.h"
#include "core/CaptureFailure.h"

#include <tessagrab/CaptureComponent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace tessagrab;

namespace {

std::string describe(const std::optional<Rect>& region)
{
    // No region must read differently from every rectangle, so the log can tell an unused region
    // from one with odd numbers.
    if (!region)
        return "all";
    std::ostringstream text;
    text << region->x << "," << region->y << " " << region->width << "x" << region->height;
    return text.str();
}

// A backend that writes down each call it gets and answers with a
// one-pixel picture, or fails with `failure` when that is set.
struct RecordingBackend final : Backend {
    // A reference to the fixture's log, which therefore has to outlive the component that ends up
    // owning this backend.
    std::vector<std::string>& calls;
    std::string failure;
    bool cancelArea = false;
    std::vector<Picture>* offered = nullptr;
    std::atomic<int>* rings = nullptr;

    explicit RecordingBackend(std::vector<std::string>& calls) : calls(calls) {}

    Picture answer(const std::string& call)
    {
        // The call is logged before the failure check, so failed calls appear in the log too.
        calls.push_back(call);
        if (!failure.empty())
            throw CaptureFailure(failure);
        // The log's length goes into the low bits, so each picture differs from the earlier ones:
        // the first call gives 0xff000001, the second 0xff000002. Without this, a test could not
        // tell the latest picture from an older one.
        const std::uint32_t pixel = 0xff000000u | static_cast<std::uint32_t>(calls.size());
        return Picture::copyOf(1, 1, 4, &pixel);
    }

    std::string name() const override { return "recording"; }
    Picture desktop(const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/) override
    {
        return answer("desktop " + describe(region) + (pointer ? " pointer" : ""));
    }
    Picture activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/) override
    {
        return answer(std::string("activeWindow ") + (frame == Frame::ClientOnly ? "client " : "frame ") +
                      describe(region) + (pointer ? " pointer" : ""));
    }
    Picture window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* /*reuse*/) override
    {
        return answer("window " + std::to_string(window) + " " + describe(region) + (pointer ? " pointer" : ""));
    }
    std::optional<Picture> area(bool pointer) override
    {
        Picture picture = answer(std::string("area") + (pointer ? " pointer" : ""));
        // Cancelling comes after the call is logged and its picture made; the picture is dropped
        // and the empty optional stands for the user giving up.
        if (cancelArea)
            return std::nullopt;
        return picture;
    }
    std::vector<Monitor> monitors() override { return {}; }
    int connectionFd() const override { return -1; }
    void checkConnection() const override {}

    struct Clipboard final : ClipboardService {
        std::vector<Picture>* offered;
        explicit Clipboard(std::vector<Picture>* offered) : offered(offered) {}
        void offer(Picture picture) override { offered->push_back(std::move(picture)); }
    };
    std::unique_ptr<ClipboardService> clipboard() override
    {
        calls.push_back("clipboard");
        // With no list to offer to, making the clipboard fails, whatever `failure` says.
        if (!offered)
            throw CaptureFailure("no clipboard here");
        return std::make_unique<Clipboard>(offered);
    }
    struct CountingBell final : Bell {
        std::atomic<int>* rings;
        explicit CountingBell(std::atomic<int>* rings) : rings(rings) {}
        void ring() override { ++*rings; }
    };
    std::unique_ptr<Bell> bell() override
    {
        calls.push_back("bell");
        // A null bell is the answer when no counter was set.
        return rings ? std::make_unique<CountingBell>(rings) : nullptr;
    }
};

class VariantAdapter : public ::testing::Test {
protected:
    // `setUp` shapes the backend before the component takes it.
    std::unique_ptr<CaptureComponent> component(const std::function<void(RecordingBackend&)>& setUp = {},
                                                std::function<void()> whileWaiting = {})
    {
        auto backend = std::make_unique<RecordingBackend>(calls);
        // Taken before the move below; the pointer is good only while the component returned here
        // is alive.
        backend_ = backend.get();
        if (setUp)
            setUp(*backend);
        return createCaptureComponent(Capturer(std::move(backend)), std::move(whileWaiting));
    }
    std::vector<std::string> calls;
    RecordingBackend* backend_ = nullptr;
};

TEST_F(VariantAdapter, EachCaptureCallMapsOntoTheCoreWithTheSettings)
{
    auto c = component();
    WindowHandle id = 0x400004;
    c->CaptureDesktop();
    c->CaptureActiveWindow();
    c->CaptureWindow(id);
    c->CaptureArea();

    c->ClientAreaOnly(Variant::boolean(true));
    // Any non-zero number switches the pointer on, although 7 is not equal to True in the sense of
    // Variant::isTrue.
    c->CaptureMousePointer(Variant::int16(7));
    c->RegionLeft(Variant::int16(-3));
    // A real setting is rounded to a whole coordinate: 4.5 becomes 4, as the expected lines show.
    c->RegionTop(Variant::real(4.5));
    c->RegionWidth(Variant::int32(100000));
    c->RegionHeight(Variant::int16(20));
    c->CaptureDesktop(); // the region is not used yet
    c->UseRegion(Variant::boolean(true));
    c->CaptureDesktop();
    c->CaptureActiveWindow();
    c->CaptureWindow(id);
    c->CaptureArea();
    EXPECT_EQ(id, 0x400004u) << "the id is not written back";

    // The first four lines show the defaults: no region, no pointer, and the active window with
    // its frame. The last line has no region even with UseRegion on, because area() takes only the
    // pointer setting.
    const std::vector<std::string> expected = {
        "desktop all",
        "activeWindow frame all",
        "window 4194308 all",
        "area",
        "desktop all pointer",
        "desktop -3,4 100000x20 pointer",
        "activeWindow client -3,4 100000x20 pointer",
        "window 4194308 -3,4 100000x20 pointer",
        "area pointer",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(VariantAdapter, CapturedPictureIsTheLatestAndACancelledAreaKeepsIt)
{
    auto c = component();
    EXPECT_TRUE(c->CapturedPicture().isEmpty());
    const Variant first = c->CaptureDesktop();
    EXPECT_TRUE(c->CapturedPicture().toPicture() == first.toPicture());
    backend_->cancelArea = true;
    // The backend did make a second picture, 0xff000002, so the comparison below would notice if
    // it had replaced the first.
    EXPECT_TRUE(c->CaptureArea().isEmpty());
    EXPECT_TRUE(c->CapturedPicture().toPicture() == first.toPicture());
}

TEST_F(VariantAdapter, FailuresNameTheMember)
{
    auto c = component([](RecordingBackend& b) { b.failure = "it broke"; });
    WindowHandle none = 0;
    WindowHandle some = 5;
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The id 0 case expects its own message instead of "it broke", which shows that the id is
    // refused before the backend's failure can be reported.
    const Case cases[] = {
        {[&] { c->CaptureDesktop(); }, "CaptureDesktop: it broke"},
        {[&] { c->CaptureActiveWindow(); }, "CaptureActiveWindow: it broke"},
        {[&] { c->CaptureWindow(some); }, "CaptureWindow: it broke"},
        {[&] { c->CaptureWindow(none); }, "CaptureWindow: 0 is not a window id"},
        {[&] { c->CaptureArea(); }, "CaptureArea: it broke"},
        {[&] { c->CopyToClipboard(Variant::boolean(true)); }, "CopyToClipboard: no clipboard here"},
    };
    for (const Case& each : cases) {
        try {
            each.call();
            ADD_FAILURE() << each.message << " did not throw";
        } catch (const CaptureError& error) {
            EXPECT_STREQ(error.what(), each.message);
        }
    }
    EXPECT_FALSE(c->CopyToClipboard().isTrue()) << "a clipboard that could not be made is not switched on";
}

TEST_F(VariantAdapter, ClipboardAndSoundAreMadeOnceAndGetEachCapture)
{
    // Both are declared before the component, so they are destroyed after it and the clipboard and
    // bell can use them until the end.
    std::vector<Picture> offered;
    std::atomic<int> rings = 0;
    setenv("CANBERRA_DRIVER", "no-such-driver", 1); // the bell rings instead
    auto c = component([&](RecordingBackend& b) {
        b.offered = &offered;
        b.rings = &rings;
    });
    c->CopyToClipboard(Variant::boolean(true));
    // Switching on again must not make a second clipboard; the log below holds one "clipboard"
    // entry.
    c->CopyToClipboard(Variant::boolean(true));
    c->PlaySound(Variant::boolean(true));
    const Variant taken = c->CaptureDesktop();
    c->CopyToClipboard(Variant::boolean(false));
    c->CaptureDesktop();

    EXPECT_EQ(calls, (std::vector<std::string>{"clipboard", "bell", "desktop all", "desktop all"}));
    // The second capture came after the clipboard was switched off, so only the first was offered.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0] == taken.toPicture());
    // The ring may come after CaptureDesktop has returned, so the counter is polled for up to 1000
    // times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && rings == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(rings.load(), 1);
}

TEST_F(VariantAdapter, DelayRunsTheCallbackAndReadsBackAsWritten)
{
    int waited = 0;
    auto c = component({}, [&] { ++waited; });
    // The fraction has to survive the round trip, so the value read back is not a rounded one.
    c->Delay(Variant::real(40.5));
    EXPECT_EQ(c->Delay().toDouble(), 40.5);
    c->CaptureDesktop();
    // How often the callback runs during a wait is left open; once is enough.
    EXPECT_GE(waited, 1);
    EXPECT_EQ(c->Version().toText(), version());
}

} // namespace
