#pragma once

#include <chrono>
#include <functional>

namespace tessagrab {

// The longest wait before a capture. The caller's thread waits through it,
// so anything longer is taken as a slip of the keyboard.
inline constexpr std::chrono::milliseconds maxDelay{60'000};

// How often a wait calls its whileWaiting callback.
inline constexpr std::chrono::milliseconds waitSlice{15};

// How long to wait for a Delay of `milliseconds`: nothing for a negative or
// non-finite value, at most maxDelay, to the microsecond.
std::chrono::microseconds delayDuration(double milliseconds);

// The same for a duration: nothing when zero or negative, at most maxDelay.
std::chrono::microseconds cappedDelay(std::chrono::microseconds delay);

// What a wait before a capture watches besides the clock.
struct DelayWatch {
    // Turns readable or hangs up when the connection breaks; -1: none.
    int connectionFd = -1;
    // Called when connectionFd wakes the wait; throws when the connection broke.
    std::function<void()> checkConnection;
    // Called every waitSlice while waiting; may be empty.
    std::function<void()> whileWaiting;
};

// Waits for `wait` against the steady clock (wall-clock changes do not
// shorten or lengthen it), ending early only by what `watch` throws.
void waitFor(std::chrono::microseconds wait, const DelayWatch& watch);

} // namespace tessagrab
