#pragma once

#include <chrono>
#include <optional>

namespace tessagrab {

// When the clipboard takes its ownership again while pictures keep coming.
//
// A new picture while we own the clipboard replaces the content at once, but
// the ownership, which tells clipboard managers that something new is there,
// is taken again only once the pictures have stopped coming for `quietFor`
// (at the latest `atTheLatest` after the first one not yet announced): a
// burst of captures costs the server one SetSelectionOwner, and the captures
// no round trips of the clipboard's. No clock of its own: every call is told
// the time.
class AnnounceSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds defaultQuietFor{30};
    static constexpr std::chrono::milliseconds defaultAtTheLatest{500};

    AnnounceSchedule(std::chrono::milliseconds quietFor = defaultQuietFor,
                     std::chrono::milliseconds atTheLatest = defaultAtTheLatest)
        : quietFor_(quietFor), atTheLatest_(atTheLatest) {}

    // A picture replaced the owned content at `now` (or waits to): it
    // starts the wait for an announcement, or, while one waits, puts it
    // off when it is due.
    void pictureArrived(TimePoint now);

    // When to look again; nothing while no announcement waits.
    std::optional<TimePoint> due() const { return due_; }
    // An announcement waits and its time has come (or the owner stops).
    bool isDue(TimePoint now, bool stopping) const { return due_ && (stopping || now >= *due_); }

    // Once due: true when the ownership is to be taken now (the schedule is
    // then empty); false when pictures came since it was last due and the
    // deadline has not passed, and the announcement moves on by `quietFor`.
    bool announceNow(TimePoint now, bool stopping);

    // Nothing to announce any more (another program took the clipboard).
    void cancel()
    {
        due_.reset();
        cameWhileDue_ = false;
    }

private:
    std::chrono::milliseconds quietFor_;
    std::chrono::milliseconds atTheLatest_;
    std::optional<TimePoint> due_;
    TimePoint firstUnannounced_;
    bool cameWhileDue_ = false;  // a picture came since the announcement was last put off
};

} // namespace tessagrab
