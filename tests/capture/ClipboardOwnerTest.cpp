/*
 * Tests a ClipboardOwner from the other side of the clipboard: xclip, xsel, xfce4-clipman and
 * hand-made X clients paste from it, take the clipboard away or act as clipboard manager. Pictures
 * are noise made from a seed, so a pasted one can be compared with the same picture made anew. The
 * owner reports through its onEvent callback into an EventLog, and the usual order is to offer,
 * wait for Owned, then paste or release. Destroying the owner is what starts the hand-over to a
 * manager. The remaining sleeps give another thread or program time to act, or show that something
 * does not happen.
 */
#include "clipboard/AnnounceSchedule.h"
#include "clipboard/ClipboardOwner.h"

#include "ChildProcess.h"
#include "PictureFiles.h"
#include "SelectionClient.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include "core/CaptureFailure.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using tessagrab::ClipboardOwner;
using tessagrab::Picture;
using tessagrab::testing::ChildProcess;
using tessagrab::testing::decodeBmp;
using tessagrab::testing::decodePng;
using tessagrab::testing::noisePicture;
using tessagrab::testing::samePixels;
using tessagrab::testing::SelectionClient;
using tessagrab::testing::XvfbServer;
using Event = ClipboardOwner::Event;

// What the owner reported, for waiting on it from the test's thread.
class EventLog {
public:
    // Called by the owner through onEvent, possibly while the test's thread waits.
    void add(Event event)
    {
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        // Outside the lock, so that a woken waiter finds the mutex free.
        changed_.notify_all();
    }
    // Waits until `event` has been reported `times` times in all.
    bool waitFor(Event event, int times = 1, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(mutex_);
        // The condition is looked at before sleeping, so events reported before the call count as
        // well. A timeout gives false.
        return changed_.wait_for(lock, timeout, [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
    }
    int count(Event event)
    {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), event));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Never cleared: a test that wants only new events takes count() first and waits for that
    // number plus one.
    std::vector<Event> events_;
};

// Each test has a server of its own, so no clipboard owner or manager is left over from another.
// Server and log are members and outlive the owners that test bodies create, whose callback writes
// to the log.
class ClipboardOwnerTest : public ::testing::Test {
protected:
    ClipboardOwnerTest() : server_({.width = 320, .height = 240}) {}

    // handOver bounds how long a release waits for a clipboard manager. The callback captures the
    // fixture, so the owner must not outlive it.
    ClipboardOwner::Options options(std::chrono::milliseconds handOver = 5s)
    {
        return {.handOverTimeout = handOver, .onEvent = [this](Event event) { log_.add(event); }};
    }
    std::unique_ptr<ClipboardOwner> ownerWith(const Picture& picture)
    {
        auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options());
        owner->offer(picture);
        // Waiting here means that a paste right after this call finds an owner. EXPECT rather than
        // ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(log_.waitFor(Event::Owned));
        return owner;
    }
    ChildProcess::Options display() const { return {.environment = {"DISPLAY=" + server_.displayName()}}; }
    ChildProcess::Result xclip(const std::string& target)
    {
        return ChildProcess::run({"xclip", "-selection", "clipboard", "-o", "-t", target}, display());
    }
    // Any target but image/png is decoded as BMP, so call this for the two picture targets only.
    Picture pasted(const std::string& target)
    {
        const auto result = xclip(target);
        EXPECT_EQ(result.exitStatus, 0) << "xclip -t " << target;
        return target == "image/png" ? decodePng(result.output) : decodeBmp(result.output);
    }

    XvfbServer server_;
    EventLog log_;
};

TEST_F(ClipboardOwnerTest, TargetsListsWhatIsOffered)
{
    const auto owner = ownerWith(noisePicture(8, 8, 1));
    std::istringstream lines(xclip("TARGETS").text());
    std::vector<std::string> targets;
    for (std::string line; std::getline(lines, line);)
        targets.push_back(line);
    // The order of the answer does not matter. The expected list is in byte order, where capitals
    // come before small letters.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"MULTIPLE", "TARGETS", "TIMESTAMP", "image/bmp", "image/png"}));
}

struct Transfer {
    int width;
    int height;
    const char* target;
};

// Found by GoogleTest through the type's namespace; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const Transfer& transfer, std::ostream* out)
{
    *out << transfer.width << "x" << transfer.height << " " << transfer.target;
}

class ClipboardTransfers : public ClipboardOwnerTest, public ::testing::WithParamInterface<Transfer> {};

// Noise does not compress: the 3840 x 2160 files are larger than the 16 MB
// a request may carry on Xvfb and go by INCR; the others in one piece.
TEST_P(ClipboardTransfers, PastesThePixels)
{
    const Picture picture = noisePicture(GetParam().width, GetParam().height, 2);
    const auto owner = ownerWith(picture);
    EXPECT_TRUE(samePixels(pasted(GetParam().target), picture));
}

// The sizes lie on both sides of the 16 MB limit: 1920 x 1080 is 8,294,400 bytes even at four
// bytes a pixel, and 3840 x 2160 is 24,883,200 at just three.
INSTANTIATE_TEST_SUITE_P(Sizes, ClipboardTransfers,
                         ::testing::Values(Transfer{64, 48, "image/png"}, Transfer{64, 48, "image/bmp"},
                                           Transfer{1920, 1080, "image/png"}, Transfer{1920, 1080, "image/bmp"},
                                           Transfer{3840, 2160, "image/png"}, Transfer{3840, 2160, "image/bmp"}),
                         [](const auto& info) {
                             // Test names may not hold the slash of a target, so image/png becomes
                             // Png, as in 64x48Png.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (std::string(info.param.target) == "image/png" ? "Png" : "Bmp");
                         });

TEST_F(ClipboardOwnerTest, RefusesUnknownTargets)
{
    const auto owner = ownerWith(noisePicture(8, 8, 1));
    EXPECT_NE(xclip("UTF8_STRING").exitStatus, 0);
    // xsel asks for text only: it gets nothing.
    EXPECT_EQ(ChildProcess::run({"xsel", "--clipboard", "--output"}, display()).output.size(), 0u);
    // And the owner goes on serving.
    EXPECT_TRUE(samePixels(pasted("image/png"), noisePicture(8, 8, 1)));
}

TEST_F(ClipboardOwnerTest, HonoursTheOwnershipTime)
{
    const auto owner = ownerWith(noisePicture(8, 8, 1));
    SelectionClient client(server_.displayName());
    // TIMESTAMP answers with one 32-bit word, the server time at which the owner took the
    // clipboard.
    const auto timestamp = client.convert("CLIPBOARD", "TIMESTAMP");
    ASSERT_TRUE(timestamp);
    ASSERT_EQ(timestamp->words().size(), 1u);
    const xcb_timestamp_t since = timestamp->words()[0];
    // XCB_CURRENT_TIME is a placeholder for now and not a real time, so an owner that reported it
    // could not be compared with the time of a request.
    EXPECT_NE(since, XCB_CURRENT_TIME);

    // The ownership time itself still counts as within the ownership; just the tick before it is
    // refused.
    EXPECT_TRUE(client.convert("CLIPBOARD", "TARGETS", since));
    EXPECT_TRUE(client.convert("CLIPBOARD", "TARGETS", since + 1));
    EXPECT_FALSE(client.convert("CLIPBOARD", "TARGETS", since - 1)) << "a request older than the ownership";
}

TEST_F(ClipboardOwnerTest, MultipleConvertsEachPairAndMarksRefusals)
{
    const auto owner = ownerWith(noisePicture(8, 8, 1));
    SelectionClient client(server_.displayName());
    // Target and property in turn: each conversion is to be stored in the property named after it.
    // The middle target is one that the owner does not offer.
    const std::vector<xcb_atom_t> pairs{client.atom("TIMESTAMP"), client.atom("P1"),
                                        client.atom("text/plain"), client.atom("P2"),
                                        client.atom("image/png"), client.atom("P3")};
    client.setProperty("REQUEST", client.atom("ATOM_PAIR"), 32, pairs.data(), static_cast<std::uint32_t>(pairs.size()));
    const auto answer = client.convert("CLIPBOARD", "MULTIPLE", XCB_CURRENT_TIME, "REQUEST");
    ASSERT_TRUE(answer);
    std::vector<std::uint32_t> expected(pairs.begin(), pairs.end());
    // Index 3 is P2, the property of the refused text/plain pair. The owner writes the list back
    // with that entry set to None and the others unchanged.
    expected[3] = XCB_NONE;
    EXPECT_EQ(answer->words(), expected);
    EXPECT_EQ(client.readProperty(client.window(), client.atom("P1"), true)->type, XCB_ATOM_INTEGER);
    // A refused pair leaves nothing behind in its property.
    EXPECT_FALSE(client.readProperty(client.window(), client.atom("P2"), true));
    const auto png = client.readProperty(client.window(), client.atom("P3"), true);
    ASSERT_TRUE(png);
    EXPECT_TRUE(samePixels(decodePng(png->bytes), noisePicture(8, 8, 1)));
}

TEST_F(ClipboardOwnerTest, ASecondOfferReplacesTheContent)
{
    const auto owner = ownerWith(noisePicture(16, 16, 1));
    owner->offer(noisePicture(24, 12, 2));
    // The first Owned came with ownerWith, so the second is the one for this offer.
    ASSERT_TRUE(log_.waitFor(Event::Owned, 2));
    // The two pictures differ in size as well as in noise, so the old one cannot pass for the new.
    EXPECT_TRUE(samePixels(pasted("image/png"), noisePicture(24, 12, 2)));
}

TEST_F(ClipboardOwnerTest, DropsTheContentWhenAnotherProgramTakesTheClipboard)
{
    const auto owner = ownerWith(noisePicture(16, 16, 1));
    ChildProcess::Options input = display();
    input.input = "some text";
    // With --nodetach xsel stays our child while it owns the clipboard; otherwise it would go on
    // in the background, out of reach of the signal below.
    ChildProcess xsel({"xsel", "--clipboard", "--input", "--nodetach"}, input);
    ASSERT_TRUE(log_.waitFor(Event::Dropped));
    EXPECT_EQ(xclip("UTF8_STRING").text(), "some text");

    // Once xsel is gone nobody owns the clipboard: ours does not come back.
    xsel.signal(SIGTERM);
    // Waits for xsel to end: the server frees the selection when the owner's connection closes.
    xsel.finish();
    SelectionClient client(server_.displayName());
    EXPECT_EQ(client.owner("CLIPBOARD"), static_cast<xcb_window_t>(XCB_NONE));
}

TEST_F(ClipboardOwnerTest, APictureOfferedBeforeAnotherProgramTookTheClipboardDoesNotTakeItBack)
{
    const auto owner = ownerWith(noisePicture(16, 16, 1));
    SelectionClient other(server_.displayName());
    // The second picture waits for its announcement when the other
    // program takes the clipboard: it is older than what that program put there.
    owner->offer(noisePicture(16, 16, 2));
    std::this_thread::sleep_for(10ms);
    xcb_set_selection_owner(other.connection(), other.window(), other.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    // XCB keeps requests in a buffer, and no reply is asked for here, so without the flush the
    // server might not hear of this one.
    xcb_flush(other.connection());
    ASSERT_TRUE(log_.waitFor(Event::Dropped));
    // Past the announcement the picture waited for.
    std::this_thread::sleep_for(tessagrab::AnnounceSchedule::defaultAtTheLatest + 200ms);
    EXPECT_EQ(other.owner("CLIPBOARD"), other.window());

    // A picture offered later is newer, and takes the clipboard.
    const int owned = log_.count(Event::Owned);
    owner->offer(noisePicture(16, 16, 3));
    EXPECT_TRUE(log_.waitFor(Event::Owned, owned + 1));
}

TEST_F(ClipboardOwnerTest, APictureSetAsideForACaptureIsReplacedByTheNextOrPutBack)
{
    const Picture announced = noisePicture(16, 16, 1);
    const auto owner = ownerWith(announced);
    // Only a picture that still waits for its announcement can be set aside.
    EXPECT_FALSE(owner->setAside(announced)) << "on the clipboard already";

    // A paste while the picture is set aside waits for the one that replaces it.
    const Picture waiting = noisePicture(16, 16, 2);
    owner->offer(waiting);
    ASSERT_TRUE(owner->setAside(waiting));
    EXPECT_FALSE(owner->setAside(waiting)) << "set aside once";
    // On a thread of its own, because this paste does not return until the offer below.
    auto paste = std::async(std::launch::async, [&] { return pasted("image/png"); });
    // Time for xclip to start and ask while there is no picture to give; otherwise the paste might
    // come after the new offer and have nothing to wait for.
    std::this_thread::sleep_for(100ms);
    owner->offer(noisePicture(16, 16, 3));
    EXPECT_TRUE(samePixels(paste.get(), noisePicture(16, 16, 3)));

    // Put back after a capture that failed, it is the latest again.
    const Picture failedToReplace = noisePicture(16, 16, 4);
    owner->offer(failedToReplace);
    ASSERT_TRUE(owner->setAside(failedToReplace));
    // Without this, pastes would go on waiting for a replacement that does not come.
    owner->putBack(failedToReplace);
    EXPECT_TRUE(samePixels(pasted("image/png"), failedToReplace));

    // Unless another program took the clipboard meanwhile: it was older.
    std::this_thread::sleep_for(tessagrab::AnnounceSchedule::defaultAtTheLatest + 100ms);  // all announced
    const Picture older = noisePicture(16, 16, 5);
    owner->offer(older);
    std::this_thread::sleep_for(10ms);  // the thread has seen it come
    // Set aside before the other program takes the clipboard, so that the picture put back further
    // down is the older of the two.
    ASSERT_TRUE(owner->setAside(older));
    SelectionClient other(server_.displayName());
    xcb_set_selection_owner(other.connection(), other.window(), other.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(other.connection());
    ASSERT_TRUE(log_.waitFor(Event::Dropped));
    owner->putBack(older);
    std::this_thread::sleep_for(tessagrab::AnnounceSchedule::defaultAtTheLatest + 200ms);
    EXPECT_EQ(other.owner("CLIPBOARD"), other.window());
}

TEST_F(ClipboardOwnerTest, ABurstOfPicturesTakesTheClipboardAgainOnceNotOnceEach)
{
    const auto owner = ownerWith(noisePicture(16, 16, 1));
    // ownerWith has already reported one Owned, which does not belong to the burst.
    const int before = log_.count(Event::Owned);
    // Closer together than the quiet time, as captures back to back come.
    constexpr int burst = 15;
    for (int i = 0; i < burst; ++i) {
        owner->offer(noisePicture(16, 16, 10 + i));
        // With gaps of half the quiet time the burst lasts about 15 x 1/2 = 7.5 quiet times, yet
        // holds no pause meant to be long enough for an announcement.
        std::this_thread::sleep_for(tessagrab::AnnounceSchedule::defaultQuietFor / 2);
    }
    ASSERT_TRUE(log_.waitFor(Event::Owned, before + 1));
    // Past the longest wait for an announcement: every one has come.
    std::this_thread::sleep_for(tessagrab::AnnounceSchedule::defaultAtTheLatest * 2);
    // A few are allowed, as the longest wait can run out within the burst and the sleeps are not
    // exact. One for each picture would give 15.
    EXPECT_LE(log_.count(Event::Owned) - before, 3) << "the clipboard was taken again for each picture";
}

TEST_F(ClipboardOwnerTest, AStalledRequestorDoesNotStopAnother)
{
    const Picture picture = noisePicture(3840, 2160, 3);
    const auto owner = ownerWith(picture);

    // Watch for xclip's window, and stop xclip once its INCR transfer moves.
    SelectionClient watcher(server_.displayName());
    const std::uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // With this mask on the root the server reports each window created directly under it, which
    // is how xclip's window is found.
    xcb_change_window_attributes(watcher.connection(), watcher.root(), XCB_CW_EVENT_MASK, &substructure);
    // A round trip: its reply comes only after the server has handled the mask, so xclip's window
    // cannot be created unseen. XCB replies come from malloc, hence free.
    std::free(xcb_get_input_focus_reply(watcher.connection(), xcb_get_input_focus(watcher.connection()), nullptr));
    ChildProcess stalled({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"}, display());
    // The 0x7f takes off the top bit, which marks events sent by another client, and leaves the
    // event type.
    const auto created = watcher.waitFor(
        [](const xcb_generic_event_t* event) { return (event->response_type & 0x7f) == XCB_CREATE_NOTIFY; }, 20s);
    const xcb_window_t xclipWindow = reinterpret_cast<const xcb_create_notify_event_t*>(created.get())->window;
    const std::uint32_t propertyChange = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An INCR transfer goes through a property on the requestor's window piece by piece, so
    // changes to that property show that it is under way.
    xcb_change_window_attributes(watcher.connection(), xclipWindow, XCB_CW_EVENT_MASK, &propertyChange);
    watcher.waitFor(
        [&](const xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == xclipWindow;
        },
        20s);
    // SIGSTOP freezes xclip but leaves its connection open: to the owner this is a requestor that
    // has stopped reading halfway, not one that has gone.
    stalled.signal(SIGSTOP);
    ASSERT_TRUE(stalled.running()) << "xclip finished before it could be stopped";

    // A second full transfer has to get through while the first hangs.
    EXPECT_TRUE(samePixels(pasted("image/png"), picture));
    // SIGKILL ends even a stopped process, while SIGTERM would stay pending until it was
    // continued.
    stalled.signal(SIGKILL);
}

// Stands in for a clipboard manager: owns CLIPBOARD_MANAGER, and on
// SAVE_TARGETS copies the targets it is asked to keep, then answers.
class ClipboardManagerStandIn {
public:
    // OnRequest copies nothing until SAVE_TARGETS comes; EverythingFirst fetches both picture
    // formats as soon as the clipboard has an owner, before it looks for requests.
    enum class Copies { OnRequest, EverythingFirst };
    explicit ClipboardManagerStandIn(const std::string& displayName, bool answers = true,
                                     Copies copies = Copies::OnRequest)
        : client_(displayName), answers_(answers), copies_(copies)
    {
        xcb_set_selection_owner(client_.connection(), client_.window(), client_.atom("CLIPBOARD_MANAGER"),
                                XCB_CURRENT_TIME);
        // Taking a selection has no reply, so success is seen only by asking who owns it. This
        // also makes sure that the manager is in place before a test creates its ClipboardOwner.
        if (client_.owner("CLIPBOARD_MANAGER") != client_.window())
            throw std::runtime_error("cannot own CLIPBOARD_MANAGER");
        // Last, once the other members are ready: from here on the connection is used by this
        // thread.
        thread_ = std::thread([this] { serve(); });
    }
    ~ClipboardManagerStandIn()
    {
        // The loop looks at this at least every 100 ms, so the join is short even if no request
        // ever came.
        stop_ = true;
        thread_.join();
    }

    // What it saved, once it has answered.
    std::vector<std::uint8_t> savedPng()
    {
        // The join is what makes saved_ and askedToKeep_ complete and readable without a lock. It
        // ends only after SAVE_TARGETS has come, so call this after the owner was released with a
        // manager that answers.
        thread_.join();
        // An empty thread takes the place of the finished one, because the destructor joins again
        // and joining a thread that is not joinable throws.
        thread_ = std::thread([] {});
        return saved_;
    }
    // Filled by the thread: where entries are expected, call savedPng first.
    const std::vector<std::string>& askedToKeep() const { return askedToKeep_; }

private:
    void serve()
    {
        const xcb_atom_t saveTargets = client_.atom("SAVE_TARGETS");
        if (copies_ == Copies::EverythingFirst) {
            // As soon as someone owns the clipboard.
            while (!stop_ && client_.owner("CLIPBOARD") == XCB_NONE)
                std::this_thread::sleep_for(10ms);
            for (const char* target : {"image/png", "image/bmp"})
                if (!stop_)
                    client_.convert("CLIPBOARD", target);
        }
        while (!stop_) {
            SelectionClient::Event event{nullptr, &std::free};
            try {
                // A short timeout, reported as an exception, so that the loop gets back to stop_.
                event = client_.waitFor(
                    [](const xcb_generic_event_t* e) { return (e->response_type & 0x7f) == XCB_SELECTION_REQUEST; },
                    100ms);
            } catch (const std::runtime_error&) {
                continue; // nothing yet
            }
            const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event.get());
            if (request.target != saveTargets)
                continue;
            // The requestor names the targets worth keeping in a property on its own window, as a
            // list of atoms.
            if (const auto keep = client_.readProperty(request.requestor, request.property, false))
                for (const std::uint32_t atom : keep->words())
                    askedToKeep_.push_back(client_.atomName(atom));
            // The request has been read but gets no reply, so the owner is left waiting until its
            // timeout.
            if (!answers_)
                return;
            // Fetched before answering: the owner has to go on serving conversions while it waits,
            // and may be gone once it has the answer.
            if (const auto png = client_.convert("CLIPBOARD", "image/png"))
                saved_ = png->bytes;
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request.time;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            // Naming the property again means success; None here would mean that the targets were
            // not saved.
            notify.property = request.property;
            // With an empty event mask the event goes to the client that created the window,
            // whatever events it has selected.
            xcb_send_event(client_.connection(), 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
            xcb_flush(client_.connection());
            return;
        }
    }

    SelectionClient client_;
    bool answers_;
    Copies copies_;
    // Atomic, as the destructor sets it while the thread reads it.
    std::atomic<bool> stop_{false};
    std::vector<std::uint8_t> saved_;
    std::vector<std::string> askedToKeep_;
    std::thread thread_;
};

TEST_F(ClipboardOwnerTest, HandsTheContentToTheClipboardManagerOnRelease)
{
    const Picture picture = noisePicture(3840, 2160, 4); // INCR to the manager too
    ClipboardManagerStandIn manager(server_.displayName());
    auto owner = ownerWith(picture);
    // Returns only when the hand-over is over, so the count below needs no waiting.
    owner.reset();
    EXPECT_EQ(log_.count(Event::HandedOver), 1);
    const auto saved = manager.savedPng();
    // Only the PNG is asked for, although a BMP is offered too.
    EXPECT_EQ(manager.askedToKeep(), std::vector<std::string>{"image/png"});
    EXPECT_TRUE(samePixels(decodePng(saved), picture));
}

TEST_F(ClipboardOwnerTest, GivesUpOnAManagerThatDoesNotAnswer)
{
    ClipboardManagerStandIn manager(server_.displayName(), false);
    // 300 ms instead of the usual 5 s, so that the 3 s bound below holds on a slow machine and
    // still fails if the timeout is not kept.
    auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options(300ms));
    owner->offer(noisePicture(8, 8, 1));
    ASSERT_TRUE(log_.waitFor(Event::Owned));
    const auto start = std::chrono::steady_clock::now();
    owner.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(log_.count(Event::HandOverTimedOut), 1);
}

TEST_F(ClipboardOwnerTest, AsksNothingOfAManagerThatHasCopiedEveryTarget)
{
    using Copies = ClipboardManagerStandIn::Copies;
    // A manager that would not answer, with a timeout of 20 s: were it asked after all, the
    // release would take that long and report HandOverTimedOut.
    ClipboardManagerStandIn manager(server_.displayName(), false, Copies::EverythingFirst);
    auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options(20s));
    owner->offer(noisePicture(64, 64, 1));
    // Released any earlier, the owner might still have a target left that the manager lacks, and
    // would have reason to ask.
    ASSERT_TRUE(log_.waitFor(Event::ManagerHasCopy));
    owner.reset();
    EXPECT_EQ(log_.count(Event::HandedOver) + log_.count(Event::HandOverTimedOut), 0);
    EXPECT_TRUE(manager.askedToKeep().empty()) << "no SAVE_TARGETS";
}

TEST_F(ClipboardOwnerTest, ReleasesAtOnceWithoutAManager)
{
    auto owner = ownerWith(noisePicture(64, 64, 1));
    const auto start = std::chrono::steady_clock::now();
    owner.reset();
    // Well below the 5 s that it would wait for a manager.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // No manager means neither a success nor a timeout to report.
    EXPECT_EQ(log_.count(Event::HandedOver) + log_.count(Event::HandOverTimedOut), 0);
}

// xfce4-clipman, a clipboard manager that copies the clipboard itself each
// time it changes hands and never answers SAVE_TARGETS. It runs on a
// session bus of its own, which starts no other service, with its files in
// a directory of its own.
class Clipman {
public:
    explicit Clipman(const std::string& displayName)
        : home_(makeHome()), bus_({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + writeBusConfig()})
    {
        // The daemon prints its address on standard output, so this waits for it and clipman is
        // not started without a bus to connect to.
        const std::string address = bus_.readLine();
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"xfce4-clipman"},
            ChildProcess::Options{.environment = {"DISPLAY=" + displayName, "DBUS_SESSION_BUS_ADDRESS=" + address,
                                                  "HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config",
                                                  "XDG_CACHE_HOME=" + home_ + "/cache",
                                                  "XDG_DATA_HOME=" + home_ + "/data", "NO_AT_BRIDGE=1",
                                                  "GTK_USE_PORTAL=0"}});
        SelectionClient probe(displayName);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Polls for the manager selection and gives up after 20 s, or at once if clipman has
        // exited. A test may thus count on a manager from the first offer on.
        while (probe.owner("CLIPBOARD_MANAGER") == XCB_NONE) {
            if (std::chrono::steady_clock::now() > deadline || !process_->running())
                throw std::runtime_error("xfce4-clipman did not take CLIPBOARD_MANAGER");
            std::this_thread::sleep_for(20ms);
        }
    }
    ~Clipman()
    {
        // Clipman ends first, so that it does not write to the directory while it is being
        // removed. The bus goes afterwards, with the members.
        process_.reset();
        std::filesystem::remove_all(home_);
    }

    // Clipman puts its copy on the clipboard once the owner has gone.
    static void waitUntilItServes(const std::string& displayName)
    {
        SelectionClient probe(displayName);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (probe.owner("CLIPBOARD") == XCB_NONE && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }

private:
    static std::string makeHome()
    {
        std::string path = (std::filesystem::temp_directory_path() / "tessagrab-clipman-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, hence the writable string.
        if (!mkdtemp(path.data()))
            throw std::runtime_error("mkdtemp failed");
        return path;
    }
    // Called while bus_ is being constructed, so only home_ may be used here.
    std::string writeBusConfig() const
    {
        const std::string path = home_ + "/bus.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the daemon reads it.
        std::ofstream(path) << "<busconfig><type>session</type><listen>unix:tmpdir=" << home_
                            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>\n";
        return path;
    }

    // The order of these members matters: the bus needs the directory for its configuration, and
    // clipman needs the bus. They are destroyed the other way round.
    std::string home_;
    ChildProcess bus_;
    std::unique_ptr<ChildProcess> process_;
};

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Clipman answers SAVE_TARGETS by copying every target, never with the
// answer itself: the hand-over ends once it has them, well inside the bound.
TEST_F(ClipboardOwnerTest, HandsOverToClipmanWithoutWaitingForAnAnswer)
{
    const Clipman clipman(server_.displayName());
    const Picture picture = noisePicture(1920, 1080, 4);
    auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options(20s));
    owner->offer(picture);
    ASSERT_TRUE(log_.waitFor(Event::Owned));

    const auto start = std::chrono::steady_clock::now();
    owner.reset();
    std::printf("released %lld ms after the last picture, clipman running\n", millisecondsSince(start));
    // Clipman's own copying is what completes the hand-over, so both events are reported once
    // although no answer came.
    EXPECT_EQ(log_.count(Event::ManagerHasCopy), 1);
    EXPECT_EQ(log_.count(Event::HandedOver), 1);
    EXPECT_EQ(log_.count(Event::HandOverTimedOut), 0);
    Clipman::waitUntilItServes(server_.displayName());
    EXPECT_TRUE(samePixels(pasted("image/png"), picture)) << "clipman serves the picture after we are gone";
}

TEST_F(ClipboardOwnerTest, ClipmanKeepsTheLatestPicture)
{
    const Clipman clipman(server_.displayName());
    auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options(20s));
    owner->offer(noisePicture(640, 480, 1));
    ASSERT_TRUE(log_.waitFor(Event::Owned));
    // Served at once, announced only after a pause or on release.
    const Picture latest = noisePicture(800, 600, 2);
    owner->offer(latest);
    // Released right after the offer, so the picture may not have been announced yet. The release
    // has to do that first, or clipman would keep the 640 x 480 one.
    owner.reset();
    EXPECT_EQ(log_.count(Event::HandOverTimedOut), 0);
    Clipman::waitUntilItServes(server_.displayName());
    EXPECT_TRUE(samePixels(pasted("image/png"), latest));
}

// A program that lives for its clipboard (the tool's --clipboard) waits in
// serveUntilTaken: past the moment it owns the clipboard, and until another
// program takes it; with a manager, only until it owns it.
TEST_F(ClipboardOwnerTest, ServesUntilAnotherProgramTakesTheClipboard)
{
    // The owner and the flag are declared before the future, which waits for its thread when
    // destroyed, so both outlive the thread that uses them.
    ClipboardOwner owner(server_.displayName(), options());
    owner.offer(noisePicture(16, 16, 5));
    std::atomic<bool> owned{false};
    auto serving = std::async(std::launch::async, [&] {
        owner.serveUntilTaken([&] {
            // The picture is pasteable by the time the program is told.
            owned = log_.count(Event::Owned) == 1;
        });
    });
    ASSERT_TRUE(log_.waitFor(Event::Owned));
    EXPECT_TRUE(samePixels(pasted("image/png"), noisePicture(16, 16, 5)));
    // Owning the clipboard and having served a paste are not reasons to return; only losing it is.
    EXPECT_EQ(serving.wait_for(200ms), std::future_status::timeout) << "returned while it still owns the clipboard";

    SelectionClient other(server_.displayName());
    xcb_set_selection_owner(other.connection(), other.window(), other.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    // Asking back also sends the buffered request, so no flush is needed.
    ASSERT_EQ(other.owner("CLIPBOARD"), other.window());
    ASSERT_EQ(serving.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(owned);
}

TEST_F(ClipboardOwnerTest, ServesOnlyUntilOwnedWhenAClipboardManagerKeepsThePicture)
{
    ClipboardManagerStandIn manager(server_.displayName());
    auto owner = std::make_unique<ClipboardOwner>(server_.displayName(), options());
    owner->offer(noisePicture(32, 8, 6));
    bool owned = false;
    // Returns on this thread although no other program takes the clipboard; without the manager it
    // would block here.
    owner->serveUntilTaken([&] { owned = true; });
    EXPECT_TRUE(owned);
    owner.reset(); // hands it over
    // savedPng waits for the manager's thread, so the copy is complete when it is decoded.
    EXPECT_TRUE(samePixels(decodePng(manager.savedPng()), noisePicture(32, 8, 6)));
}

TEST(ClipboardOwner, FailsClearlyWithoutADisplay)
{
    try {
        // The constructor itself has to fail, so that a program learns of a missing display before
        // it offers a picture.
        ClipboardOwner owner(":99999");
        FAIL() << "no error";
    } catch (const tessagrab::CaptureFailure& error) {
        EXPECT_STREQ(error.what(), "the clipboard: cannot open the X display :99999");
    }
}

} // namespace
