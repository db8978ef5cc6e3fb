/*
 * Runs the capture component inside the test process against an Xvfb server and checks its two
 * side effects, the copy to the clipboard and the sound. Clipboard tests capture first, then wait
 * on a separate X connection until the selection changes owner, and only then paste through xclip
 * and compare pixels. Sound tests force canberra to fail, so that a bell on the server stands for
 * the sound. The last two tests build server and component by hand, because they exhaust the
 * server's connections or take the server away.
 */
#include "BellWatcher.h"
#include "CaptureTestFixture.h"
#include "ChildProcess.h"
#include "PictureFiles.h"
#include "SelectionClient.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <dlfcn.h>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

// Shared setup for both side effects: watcher_ sees the clipboard change hands and bells_ hears
// the bell, each given the display name of the fixture's server.
class ClipboardAndSound : public CaptureTestFixture<false> {
protected:
    ClipboardAndSound() : watcher_(server().displayName()), bells_(server().displayName())
    {
        // canberra fails here as it does on a machine without sound.
        setenv("CANBERRA_DRIVER", "no-such-driver", 1);
        // XFixes tells when the clipboard changes hands.
        xcb_connection_t* c = watcher_.connection();
        // XFixes expects a client to negotiate the version before its other requests. The answer
        // itself is not needed, and free() accepts a null reply.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        // The server assigns extension event numbers when it runs, so the base has to be asked for
        // and cannot be a constant.
        xfixesFirstEvent_ = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
        xcb_xfixes_select_selection_input(c, watcher_.window(), watcher_.atom("CLIPBOARD"),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        // A round trip: once this reply is in, the server has handled the selection request above,
        // and no later change of owner can be missed.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // Takes one ownership event for each successful wait, so a test with two copies waits after
    // each of them. Pasting earlier could still fetch the picture before.
    void waitForClipboardOwner()
    {
        watcher_.waitFor(
            [this](const xcb_generic_event_t* event) {
                // The top bit of response_type marks events sent by another client; the mask
                // removes it so that only the event number is compared.
                return (event->response_type & 0x7f) == xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY;
            },
            10s);
    }
    // Fetches the clipboard as another program would, through a separate xclip process. A failed
    // paste is recorded here, but decoding still goes ahead with whatever xclip wrote.
    Picture pastedPng()
    {
        const auto result = ChildProcess::run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"},
                                              {.environment = {"DISPLAY=" + server().displayName()}});
        EXPECT_EQ(result.exitStatus, 0);
        return decodePng(result.output);
    }

    SelectionClient watcher_;
    BellWatcher bells_;
    std::uint8_t xfixesFirstEvent_ = 0;
};

TEST_F(ClipboardAndSound, EachCaptureBecomesTheClipboardContent)
{
    TestWindow window = screen().createWindow({10, 10, 50, 30}, red);
    component().CopyToClipboard(Variant::boolean(true));
    EXPECT_TRUE(component().CopyToClipboard().isTrue());

    const Picture desktop = capture(component().CaptureDesktop());
    waitForClipboardOwner();
    EXPECT_TRUE(samePixels(pastedPng(), desktop));

    setRegion(0, 0, 40, 20);
    const Picture region = capture(component().CaptureDesktop());
    waitForClipboardOwner();
    EXPECT_TRUE(samePixels(pastedPng(), region));
    // The window starts at 10,10 and the region at 0,0, so pixel 10,10 of the region is the
    // window's first pixel.
    EXPECT_EQ(region.pixel(10, 10), opaque(red));
}

TEST_F(ClipboardAndSound, CapturesLetGoOfAtOncePasteAsTheLatestAlsoAfterOneFails)
{
    // Each goes into the memory of the one before, which the clipboard
    // still held while it waited for its announcement.
    component().CopyToClipboard(Variant::boolean(true));
    TestWindow window = screen().createWindow({0, 0, 1024, 768}, red);
    // Blue comes last, so a paste that shows green or red would be an older capture.
    for (std::uint32_t colour : {green, blue, red, green, blue}) {
        xcb_change_window_attributes(screen().get(), window.get(), XCB_CW_BACK_PIXEL, &colour);
        // A new background pixel does not repaint what is already shown. Clearing with width and
        // height 0 covers the whole window and fills it with the new colour.
        xcb_clear_area(screen().get(), 0, window.get(), 0, 0, 0, 0);
        screen().sync();
        component().CaptureDesktop();
    }
    // A region of width 0 makes the next capture fail; the checks after it show that the failure
    // disturbs neither the clipboard nor the captured picture.
    setRegion(0, 0, 0, 1);
    EXPECT_NE(errorOf([&] { component().CaptureDesktop(); }), "");
    EXPECT_EQ(countColour(pastedPng(), opaque(blue)), 1024 * 768);
    EXPECT_EQ(countColour(component().CapturedPicture().toPicture(), opaque(blue)), 1024 * 768);
}

TEST_F(ClipboardAndSound, WithoutCopyToClipboardTheClipboardIsLeftAlone)
{
    capture(component().CaptureDesktop());
    // The fresh server's clipboard has no owner, so XCB_NONE shows that the capture did not claim
    // it.
    EXPECT_EQ(watcher_.owner("CLIPBOARD"), static_cast<xcb_window_t>(XCB_NONE));

    // Switched off again, the last copy stays but new captures do not replace it.
    component().CopyToClipboard(Variant::boolean(true));
    setRegion(0, 0, 8, 8);
    const Picture copied = capture(component().CaptureDesktop());
    waitForClipboardOwner();
    component().CopyToClipboard(Variant::boolean(false));
    // 16x16 against the copied 8x8: if this capture did replace the clipboard, the comparison
    // below would already differ in size.
    setRegion(0, 0, 16, 16);
    capture(component().CaptureDesktop());
    EXPECT_TRUE(samePixels(pastedPng(), copied));
}

TEST_F(ClipboardAndSound, PlaySoundRingsTheBellWhereCanberraCannotPlay)
{
    component().PlaySound(Variant::boolean(true));
    capture(component().CaptureDesktop());
    EXPECT_TRUE(bells_.rang(10s));
}

TEST_F(ClipboardAndSound, WithoutPlaySoundNothingRings)
{
    component().PlaySound(Variant::boolean(true));
    // Switched on first, so that the test covers switching off and not just the initial state.
    component().PlaySound(Variant::boolean(false));
    capture(component().CaptureDesktop());
    EXPECT_FALSE(bells_.rang(500ms));
}

// ALSA's error handler is the whole process's: the component may silence
// ALSA while it plays, but must leave the handler as the host had set it.
using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
// Does nothing when called; the test needs its address, to recognise the handler later.
void hostAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

TEST_F(ClipboardAndSound, TheHostsAlsaErrorHandlerIsLeftAsItWas)
{
    // Loading a library that the process already has yields the same instance, so the handler seen
    // here is the one that the component's sound code would change.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa)
        GTEST_SKIP() << "no ALSA library";
    const auto setHandler = reinterpret_cast<int (*)(AlsaHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    // snd_lib_error is a variable that holds the handler, not a function, so dlsym gives the
    // variable's address and the current handler is read through it.
    const auto* handler = static_cast<AlsaHandler*>(dlsym(alsa, "snd_lib_error"));
    ASSERT_TRUE(setHandler && handler);
    setHandler(&hostAlsaHandler);

    component().PlaySound(Variant::boolean(true));
    capture(component().CaptureDesktop());
    ASSERT_TRUE(bells_.rang(10s)) << "the sound has been tried";
    // Destroyed before the check, so that whatever the component does to the handler while it
    // shuts down counts too.
    destroyComponent();
    EXPECT_EQ(*handler, &hostAlsaHandler);

    // Null brings back ALSA's default handler, so the library is not left pointing at the test's
    // function.
    setHandler(nullptr);
    dlclose(alsa);
}

TEST_F(ClipboardAndSound, AFailedCaptureNeitherRingsNorCopies)
{
    component().PlaySound(Variant::boolean(true));
    component().CopyToClipboard(Variant::boolean(true));
    WindowHandle none = 0;
    EXPECT_NE(errorOf([&] { component().CaptureWindow(none); }), "");
    EXPECT_FALSE(bells_.rang(500ms));
    EXPECT_EQ(watcher_.owner("CLIPBOARD"), static_cast<xcb_window_t>(XCB_NONE));
}

} // namespace

namespace {

// A switch whose helper cannot be made (the server takes no more
// connections) fails, reads back false, and leaves the component working.
TEST(ClipboardAndSoundRefused, ASwitchWhoseHelperCannotStartStaysOff)
{
    XvfbServer server({.width = 64, .height = 64, .extraArguments = {"-maxclients", "64"}});
    // Created before the connections are used up, so the component has its own and only the
    // helper's is refused.
    auto component = createX11CaptureComponent(server.displayName().c_str());
    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    std::vector<std::unique_ptr<xcb_connection_t, Disconnect>> filling;
    for (;;) {
        // xcb_connect returns an object even when it fails, and that too must be disconnected. The
        // owner does so for the refused one when the loop breaks.
        std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(server.displayName().c_str(), nullptr));
        if (xcb_connection_has_error(c.get()))
            break;
        filling.push_back(std::move(c));
        ASSERT_LT(filling.size(), 1000u) << "the server takes any number of connections";
    }

    const std::string message = errorOf([&] { component->CopyToClipboard(Variant::boolean(true)); });
    EXPECT_EQ(message.rfind("CopyToClipboard: ", 0), 0u) << message;
    EXPECT_FALSE(component->CopyToClipboard().isTrue());
    EXPECT_TRUE(component->CaptureDesktop().isPicture());

    // Closing these connections gives the server room again, so the same switch must now work on
    // the same component.
    filling.clear();
    component->CopyToClipboard(Variant::boolean(true));
    EXPECT_TRUE(component->CopyToClipboard().isTrue());
    EXPECT_TRUE(component->CaptureDesktop().isPicture());
}

TEST(ClipboardAndSoundWithoutServer, ReleaseDoesNotHangOnceTheServerIsGone)
{
    setenv("CANBERRA_DRIVER", "no-such-driver", 1);
    auto server = std::make_unique<XvfbServer>(XvfbServer::Options{.width = 64, .height = 64});
    auto component = createX11CaptureComponent(server->displayName().c_str());
    component->CopyToClipboard(Variant::boolean(true));
    component->PlaySound(Variant::boolean(true));
    component->CaptureDesktop();
    // The component outlives its server from here on; the failing capture proves that it has met
    // the broken connection before it is released.
    server.reset();
    EXPECT_NE(errorOf([&] { component->CaptureDesktop(); }), "");
    const auto start = std::chrono::steady_clock::now();
    component.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

} // namespace
