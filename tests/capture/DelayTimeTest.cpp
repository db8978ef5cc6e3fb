/*
 * Checks how a delay given in milliseconds becomes a bounded wait: the conversion from a double,
 * the cap on a duration, and the wait itself. The conversion and the cap are compared with fixed
 * values, while the waits run in real time against the steady clock. A pipe stands in for the
 * connection that the wait watches.
 */
#include "core/DelayTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <unistd.h>

using namespace tessagrab;
using std::chrono::microseconds;

namespace {

TEST(DelayTime, WaitsOnlyForFinitePositiveDelaysAndCapsThem)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double milliseconds;
        microseconds expected;
    };
    // Infinity gives no wait, while a huge finite value gives the cap of 60 s. 0.0004 ms is 0.4
    // µs, less than one whole microsecond, so a positive delay can still come out as 0.
    const Case cases[] = {
        {0, microseconds{0}},
        {-1, microseconds{0}},
        {-inf, microseconds{0}},
        {inf, microseconds{0}},
        {std::numeric_limits<double>::quiet_NaN(), microseconds{0}},
        {0.0004, microseconds{0}},
        {250, microseconds{250'000}},
        {1.5, microseconds{1'500}},
        {32767, microseconds{32'767'000}},
        {60'000, microseconds{60'000'000}},
        {60'000.5, microseconds{60'000'000}},
        {1e300, microseconds{60'000'000}},
        {std::numeric_limits<double>::max(), microseconds{60'000'000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delayDuration(c.milliseconds), c.expected) << c.milliseconds;
}

TEST(DelayTime, WaitsAtLeastTheTimeCallingBackWhileWaiting)
{
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    waitFor(microseconds{60'000}, {.whileWaiting = [&] { ++calls; }});
    EXPECT_GE(std::chrono::steady_clock::now() - start, microseconds{60'000});
    EXPECT_GE(calls, 1);
}

TEST(DelayTime, EndsWhenTheConnectionCheckThrows)
{
    // A pipe with data in it: readable at once, as a broken connection is.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    int checks = 0;
    const auto start = std::chrono::steady_clock::now();
    // The check has to run because the descriptor is readable, not because the time is up: a wait
    // that ran its 50 s would miss the 40 s bound below.
    EXPECT_THROW(waitFor(std::chrono::seconds{50}, {.connectionFd = fds[0],
                                                    .checkConnection = [&] {
                                                        ++checks;
                                                        throw std::runtime_error("gone");
                                                    }}),
                 std::runtime_error);
    EXPECT_EQ(checks, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{40});
    close(fds[0]);
    close(fds[1]);
}

TEST(DelayTime, CapsDurations)
{
    EXPECT_EQ(cappedDelay(microseconds{-5}), microseconds{0});
    EXPECT_EQ(cappedDelay(microseconds{1500}), microseconds{1500});
    EXPECT_EQ(cappedDelay(std::chrono::hours{2}), maxDelay);
}

} // namespace
