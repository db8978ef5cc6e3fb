/*
 * Runs captures against a Backend in a common order: hold back SIGPIPE, wait out the delay, then
 * let the backend take the picture. asCall() wraps the whole and turns a CaptureFailure into a
 * CaptureError that names the call, and waitBeforeCapture() does the waiting. The Capturer owns
 * its backend; one that has been moved from has none and can no longer capture.
 */
#include <tessagrab/Capturer.h>

#include "backend/Backend.h"
#include "core/CaptureFailure.h"
#include "core/DelayTime.h"
#include "core/Rect.h"
#include "core/Sigpipe.h"
#include "backend/OpenBackend.h"

namespace tessagrab {

namespace {

// Runs `body`, turning a backend's failure into the CaptureError that names the call.
template <typename Body>
auto asCall(const char* call, const Backend* backend, Body&& body) -> decltype(body())
{
    // A server that dies while we write must not take the host with it.
    const SigpipeHeldBack sigpipe([backend] { return !backend || backend->mayHaveRaisedSigpipe(); });
    // While a backend is still being opened there is none to ask, so the guard above assumes that
    // a signal may have been raised. It outlives this block and so also covers writes made during
    // unwinding.
    try {
        return body();
    } catch (const CaptureFailure& failure) {
        // Exceptions of other types, such as one from the whileWaiting callback, pass through as
        // they are.
        throw CaptureError(call, failure.what());
    }
}

void waitBeforeCapture(const Backend& backend, const CaptureOptions& options)
{
    // Callers can fill in the options themselves, so the limit is applied here too: 90 seconds
    // become 60.
    const auto wait = cappedDelay(options.delay);
    if (wait <= std::chrono::microseconds{0})
        return;
    // A connection that broke before has no descriptor left to wait on:
    // fail now rather than after the whole delay.
    backend.checkConnection();
    waitFor(wait, {.connectionFd = backend.connectionFd(),
                   .checkConnection = [&backend] { backend.checkConnection(); },
                   .whileWaiting = options.whileWaiting});
}

} // namespace

Capturer Capturer::open()
{
    return asCall("open", nullptr, [] { return Capturer(openBackend()); });
}

Capturer Capturer::openX11(const char* displayName)
{
    return asCall("open", nullptr, [&] { return Capturer(openX11Backend(displayName)); });
}

// These members are defined here, where Backend is a complete type, as unique_ptr needs in order
// to delete it.
Capturer::Capturer(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
Capturer::Capturer(Capturer&&) noexcept = default;
Capturer& Capturer::operator=(Capturer&&) noexcept = default;
Capturer::~Capturer() = default;

Picture Capturer::desktop(const CaptureOptions& options) const
{
    return asCall("desktop", backend_.get(), [&] {
        waitBeforeCapture(*backend_, options);
        return backend_->desktop(options.region, options.pointer, options.reuse);
    });
}

Picture Capturer::activeWindow(Frame frame, const CaptureOptions& options) const
{
    return asCall("activeWindow", backend_.get(), [&] {
        waitBeforeCapture(*backend_, options);
        return backend_->activeWindow(frame, options.region, options.pointer, options.reuse);
    });
}

Picture Capturer::window(WindowId window, const CaptureOptions& options) const
{
    return asCall("window", backend_.get(), [&] {
        // Tested before the wait, so that a zero id fails at once and not after the delay.
        if (window == 0)
            throw CaptureFailure("0 is not a window id");
        waitBeforeCapture(*backend_, options);
        return backend_->window(window, options.region, options.pointer, options.reuse);
    });
}

Picture Capturer::monitor(const Monitor& monitor, const CaptureOptions& options) const
{
    return asCall("monitor", backend_.get(), [&] {
        // The monitor's part of the desktop, or the region's part of that.
        const Rect part = options.region ? regionOnSurface(*options.region, monitor.area, "the monitor")
                                         : monitor.area;
        waitBeforeCapture(*backend_, options);
        // A monitor is captured as a part of the desktop, so the backend needs no separate call
        // for it.
        return backend_->desktop(part, options.pointer, options.reuse);
    });
}

std::optional<Picture> Capturer::area(const CaptureOptions& options) const
{
    return asCall("area", backend_.get(), [&] {
        waitBeforeCapture(*backend_, options);
        // Of the options, the pointer setting alone goes to the backend; delay and whileWaiting
        // were used up by the wait.
        return backend_->area(options.pointer);
    });
}

std::vector<Monitor> Capturer::monitors() const
{
    return asCall("monitors", backend_.get(), [&] { return backend_->monitors(); });
}

std::string Capturer::backendName() const
{
    return backend_->name();
}

std::string version()
{
    return TESSAGRAB_VERSION;
}

} // namespace tessagrab
