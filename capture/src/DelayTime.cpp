/*
 * Turns a delay in milliseconds into a bounded count of microseconds, and blocks the calling
 * thread for such a time.
 */
#include "DelayTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

namespace tessagrab {

std::chrono::microseconds delayDuration(double milliseconds)
{
    // Infinity means no wait here, not the longest one; NaN would slip past the comparison alone.
    if (!std::isfinite(milliseconds) || milliseconds <= 0.0)
        return std::chrono::microseconds{0};
    // Clamped before the conversion, which is then always defined.
    const double capped = std::min(milliseconds, static_cast<double>(maxDelay.count()));
    // 1.5 ms gives 1500; 0.0004 ms rounds to 0.
    return std::chrono::microseconds{static_cast<std::int64_t>(std::llround(capped * 1000.0))};
}

void sleepFor(std::chrono::microseconds wait)
{
    // A fixed deadline, so that waking early does not lengthen the total wait; zero or less
    // returns without sleeping.
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

} // namespace tessagrab
