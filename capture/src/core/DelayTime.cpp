/*
 * Limits delays and waits them out in short slices, so that a broken connection or the caller's
 * callback is attended to along the way.
 */
#include "core/DelayTime.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

namespace tessagrab {

std::chrono::microseconds delayDuration(double milliseconds)
{
    // Infinity means no wait here, not the longest one.
    if (!std::isfinite(milliseconds) || milliseconds <= 0.0)
        return std::chrono::microseconds{0};
    // Clamped before the conversion, which is then always defined.
    const double capped = std::min(milliseconds, static_cast<double>(maxDelay.count()));
    // 1.5 ms becomes 1500 microseconds.
    return std::chrono::microseconds{static_cast<std::int64_t>(std::llround(capped * 1000.0))};
}

std::chrono::microseconds cappedDelay(std::chrono::microseconds delay)
{
    return std::clamp<std::chrono::microseconds>(delay, std::chrono::microseconds{0}, maxDelay);
}

void waitFor(std::chrono::microseconds wait, const DelayWatch& watch)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + wait;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        // A 40 ms wait runs in slices of about 15, 15 and 10 ms. The end is fixed beforehand, so
        // time spent in the callback counts towards the wait.
        const auto slice = std::min<Clock::duration>(until - now, waitSlice);
        if (watch.connectionFd >= 0) {
            // Rounded up, so that the last slice does not spin at 0 ms.
            const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(slice);
            pollfd connection{.fd = watch.connectionFd, .events = POLLIN};
            // A timeout gives 0 and an interrupted poll -1; both just lead back to the clock.
            if (poll(&connection, 1, static_cast<int>(timeout.count())) > 0 && watch.checkConnection)
                watch.checkConnection();
        } else {
            std::this_thread::sleep_for(slice);
        }
        // Skipped once the time is up, so that the callback does not hold up the capture.
        if (watch.whileWaiting && Clock::now() < until)
            watch.whileWaiting();
    }
}

} // namespace tessagrab
