/*
 * Runs the announcing schedule on a simulated clock, so no test sleeps or starts a thread. Lists
 * of arrival times go through one loop that returns the milliseconds at which an announcement was
 * made, and a table holds the expected times. A last test works on the schedule directly to check
 * that a cancelled announcement stays cancelled.
 */
#include "clipboard/AnnounceSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using tessagrab::AnnounceSchedule;
using Ms = std::chrono::milliseconds;

// Plays the clipboard's thread millisecond by millisecond: each picture is
// noted as it comes, and the thread looks at each due time. Gives the times
// at which the ownership is taken again.
std::vector<int> announcements(const std::vector<int>& pictures, std::optional<int> stopAt, int until = 3000)
{
    AnnounceSchedule schedule;
    const AnnounceSchedule::TimePoint zero{};
    std::vector<int> taken;
    for (int t = 0; t <= until; ++t) {
        const auto now = zero + Ms(t);
        if (std::find(pictures.begin(), pictures.end(), t) != pictures.end())
            schedule.pictureArrived(now);
        const bool stopping = stopAt && t >= *stopAt;
        // Being due is not enough: announceNow may refuse and put the announcement off when
        // pictures came since the last look. With pictures at 0, 10 and 20, the look at 30 refuses
        // and the one at 60 is taken.
        if (schedule.isDue(now, stopping) && schedule.announceNow(now, stopping))
            taken.push_back(t);
        if (stopping)
            break;
    }
    return taken;
}

std::vector<int> every(int step, int from, int to)
{
    std::vector<int> times;
    for (int t = from; t <= to; t += step)
        times.push_back(t);
    return times;
}

TEST(AnnounceSchedule, ABurstIsAnnouncedOnceItEndsAndALongOneEveryHalfSecond)
{
    struct Case {
        const char* name;
        std::vector<int> pictures;
        std::optional<int> stopAt;
        std::vector<int> expected;
    };
    // In the long burst the looks come 30 ms apart and the one at 510 is the first past half a
    // second. The picture at 520 starts the next round, hence 1030, then 1550; the last picture
    // comes at 2000, so the look at 2040 finds quiet.
    const Case cases[] = {
        {"one picture: once it has been quiet for 30 ms", {0}, std::nullopt, {30}},
        {"a short burst: 30 ms after the last look found nothing new", {0, 10, 20}, std::nullopt, {60}},
        {"two apart: each on its own", {0, 100}, std::nullopt, {30, 130}},
        {"a long burst: at the latest after half a second, then again", every(20, 0, 2000), std::nullopt,
         {510, 1030, 1550, 2040}},
        {"stopping announces what waits at once", {0, 10}, 5, {5}},
        {"nothing offered: nothing announced", {}, std::nullopt, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(announcements(c.pictures, c.stopAt), c.expected) << c.name;
}

TEST(AnnounceSchedule, CancelledWhenAnotherProgramTakesTheClipboard)
{
    AnnounceSchedule schedule;
    const AnnounceSchedule::TimePoint zero{};
    schedule.pictureArrived(zero);
    ASSERT_TRUE(schedule.due());
    schedule.cancel();
    EXPECT_FALSE(schedule.due());
    // Stopping makes a waiting announcement due at once, so passing true shows that nothing waits
    // any more.
    EXPECT_FALSE(schedule.isDue(zero + Ms(100), true));
}

} // namespace
