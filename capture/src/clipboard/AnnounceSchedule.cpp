#include "clipboard/AnnounceSchedule.h"

namespace tessagrab {

void AnnounceSchedule::pictureArrived(TimePoint now)
{
    if (due_)
        return;
    firstUnannounced_ = now;
    due_ = now + quietFor_;
}

bool AnnounceSchedule::announceNow(TimePoint now, bool stillComing, bool stopping)
{
    if (!stopping && stillComing && now < firstUnannounced_ + atTheLatest_) {
        due_ = now + quietFor_;
        return false;
    }
    due_.reset();
    return true;
}

} // namespace tessagrab
