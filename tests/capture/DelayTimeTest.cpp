#include "DelayTime.h"

#include <gtest/gtest.h>

#include <limits>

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

TEST(DelayTime, SleepsAtLeastTheTimeAgainstTheSteadyClock)
{
    const auto start = std::chrono::steady_clock::now();
    sleepFor(microseconds{30'000});
    EXPECT_GE(std::chrono::steady_clock::now() - start, microseconds{30'000});
}

} // namespace
