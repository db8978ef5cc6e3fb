#pragma once

#include "backend/Backend.h"

#include <tessagrab/Picture.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tessagrab {

// Serves pictures on the CLIPBOARD selection, from a thread and an X
// connection of its own, for as long as the object lives.
//
// Targets: TARGETS, TIMESTAMP, MULTIPLE, image/png and image/bmp. The PNG and
// BMP files are made only when a client first asks for them, then kept for
// the next. Data larger than one X request goes by INCR, 256 KiB at a time,
// each requestor on its own, dropped when it makes no progress for a while.
// When another program takes the clipboard, the content is dropped.
//
// On destruction a clipboard manager, if one runs, is asked to save the
// content (SAVE_TARGETS) and served until it answers or the hand-over
// timeout passes, so the picture outlives the program. A manager that has
// copied every target of the current picture has it safe, answer or not
// (xfce4-clipman copies them all and never answers): the wait ends then,
// and when that happened before, nothing is asked at all.
// See https://www.freedesktop.org/wiki/ClipboardManager/ and ICCCM 2.
class ClipboardOwner final : public ClipboardService {
public:
    // What happened, reported on the serving thread; for tests that must wait.
    enum class Event {
        Owned,           // a picture is on the clipboard now
        OwnershipLost,   // another program took the clipboard in the moment of taking it
        Dropped,         // another program took the clipboard; the content is gone
        ManagerHasCopy,  // the clipboard manager has copied every target of the current picture
        HandedOver,      // after our SAVE_TARGETS, the clipboard manager has answered or copied the picture
        HandOverTimedOut // the clipboard manager did not answer in time
    };
    struct Options {
        std::chrono::milliseconds handOverTimeout{3000};
        std::chrono::milliseconds stalledTransferTimeout{5000};
        std::function<void(Event)> onEvent;
    };

    // Connects to `displayName` (empty: $DISPLAY) and starts serving.
    // Throws CaptureFailure when the display cannot be opened.
    explicit ClipboardOwner(const std::string& displayName);
    ClipboardOwner(const std::string& displayName, Options options);
    // Hands the content over to a clipboard manager (bounded), then stops.
    ~ClipboardOwner() override;
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Puts `picture` on the clipboard. Returns at once; the serving thread
    // takes the selection with a server timestamp. When it owns it already,
    // it serves the new picture at once and takes the selection again once
    // the pictures stop coming for 30 ms (at the latest after half a second),
    // once for a whole burst of captures.
    void offer(Picture picture) override;
    void serveUntilTaken(const std::function<void()>& onOwned) override;
    // A picture waiting for its announcement is let go of; until the next
    // offer or putBack (at most a second) the thread waits before it takes
    // a picture in, for a paste or an announcement.
    bool setAside(const Picture& picture) override;
    void putBack(Picture picture) override;

    class Server;

private:
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

} // namespace tessagrab
