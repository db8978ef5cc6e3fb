/*
 * Turns a held key into counted repeats on a non-blocking timerfd. press() arms the timer with the
 * values from setRate(), an event loop polls the descriptor, and takeDue() reads how many periods
 * have passed.
 */
#include "wayland/KeyRepeat.h"

#include "core/CaptureFailure.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tessagrab {

namespace {

timespec fromMilliseconds(long milliseconds)
{
    return {milliseconds / 1000, (milliseconds % 1000) * 1000000};
}

timespec fromNanoseconds(long nanoseconds)
{
    return {nanoseconds / 1000000000, nanoseconds % 1000000000};
}

} // namespace

KeyRepeat::KeyRepeat() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (fd_ < 0)
        throw CaptureFailure(std::string("cannot make a timer for repeating keys: ") + std::strerror(errno));
}

KeyRepeat::~KeyRepeat()
{
    close(fd_);
}

void KeyRepeat::setRate(int perSecond, int delayMilliseconds)
{
    perSecond_ = perSecond;
    delayMilliseconds_ = delayMilliseconds;
    // A changed rate above 0 takes effect at the next press.
    if (perSecond_ <= 0)
        stop();
}

void KeyRepeat::press(std::uint32_t key)
{
    // Drops the former key's unread repeats, which would otherwise count for the new key.
    stop();
    if (perSecond_ <= 0)
        return;
    key_ = key;
    held_ = true;
    // A delay of 0 would disarm the timer: the first repeat a moment later.
    const itimerspec when{fromNanoseconds(1000000000L / perSecond_),
                          fromMilliseconds(delayMilliseconds_ > 0 ? delayMilliseconds_ : 1)};
    // At 25 per second and 600 ms, the first expiry comes after 0.6 s and the next ones 40 ms
    // apart.
    timerfd_settime(fd_, 0, &when, nullptr);
}

void KeyRepeat::release(std::uint32_t key)
{
    if (held_ && key == key_)
        stop();
}

void KeyRepeat::stop()
{
    held_ = false;
    const itimerspec never{};
    timerfd_settime(fd_, 0, &never, nullptr);
    // What came due before is dropped with it.
    std::uint64_t expirations = 0;
    // The read fails once nothing is left, which ends the loop.
    while (read(fd_, &expirations, sizeof expirations) > 0) {
    }
}

int KeyRepeat::takeDue()
{
    std::uint64_t expirations = 0;
    if (read(fd_, &expirations, sizeof expirations) != sizeof expirations || !held_)
        return 0;
    return static_cast<int>(expirations);
}

} // namespace tessagrab
