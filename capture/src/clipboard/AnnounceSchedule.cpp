/*
 * Arrivals during a wait only set a flag, which the next due check turns into a further delay or,
 * past the deadline, ignores.
 */
#include "clipboard/AnnounceSchedule.h"

#include <utility>

namespace tessagrab {

void AnnounceSchedule::pictureArrived(TimePoint now)
{
    if (due_) {
        cameWhileDue_ = true;
        return;
    }
    firstUnannounced_ = now;
    due_ = now + quietFor_;
}

bool AnnounceSchedule::announceNow(TimePoint now, bool stopping)
{
    const bool stillComing = std::exchange(cameWhileDue_, false);
    // With the defaults, a check at 499 ms can still postpone to 529 ms.
    if (!stopping && stillComing && now < firstUnannounced_ + atTheLatest_) {
        due_ = now + quietFor_;
        return false;
    }
    due_.reset();
    return true;
}

} // namespace tessagrab
