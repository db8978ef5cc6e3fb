#pragma once

#include <chrono>

namespace tessagrab {

// The longest wait before a capture. The caller's thread sleeps through it,
// so anything longer is taken as a slip of the keyboard.
inline constexpr std::chrono::milliseconds maxDelay{60'000};

// How long to wait for a Delay of `milliseconds`: nothing for a negative or
// non-finite value, at most maxDelay, to the microsecond.
std::chrono::microseconds delayDuration(double milliseconds);

// Sleeps for `wait` against the steady clock (wall-clock changes do not
// shorten or lengthen it).
void sleepFor(std::chrono::microseconds wait);

} // namespace tessagrab
