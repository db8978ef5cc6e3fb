/*
 * Holds a client connection to a Wayland compositor: it binds the globals the program uses and
 * keeps a list of outputs that the compositor's events fill in. The listeners run only while a
 * method here dispatches events, so callers must dispatch before they rely on the outputs being
 * current. The constructor makes two round trips, the first to learn the globals and the second to
 * receive the outputs' details. The listeners keep raw pointers to the connection and to the
 * outputs, so neither may move in memory. Failures of the connection end in throwBroken().
 */
#include "wayland/WaylandConnection.h"

#include "core/CaptureFailure.h"
#include "wayland/FrameOrientation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>

namespace tessagrab {

namespace {

// The program at the other end of the socket, for messages that name it.
std::string peerProgram(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel gives pid 0 for a peer that this process's pid namespace cannot see, and then
    // there is no /proc entry to read.
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return {};
    std::ifstream comm("/proc/" + std::to_string(peer.pid) + "/comm");
    std::string name;
    // If the file cannot be read the name stays empty, which callers take as unknown. The kernel
    // cuts longer names to 15 characters.
    std::getline(comm, name);
    return name;
}

template <typename Interface>
Interface* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
                std::uint32_t offered, std::uint32_t wanted)
{
    // A version above the offered one is a protocol error, and one above the wanted one could
    // bring events that the listeners do not know. An output offered at 3 and wanted at 4 is bound
    // at 3.
    return static_cast<Interface*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

} // namespace

double WaylandOutput::bufferScale() const
{
    // The mode is told as it is before rotation, so on a quarter turn its height lies along the
    // layout's width: 3840x2160 turned by 90 degrees on a logical width of 1080 gives 2160 / 1080
    // = 2.
    const int width = isQuarterTurn(transform) ? modeHeight : modeWidth;
    // Until both sizes are known, only the whole-number scale of wl_output is left; the division
    // also gives fractions such as 1.5.
    if (logical.width <= 0 || width <= 0)
        return scale;
    return static_cast<double>(width) / static_cast<double>(logical.width);
}

WaylandConnection::WaylandConnection(const char* displayName)
{
    const char* fromEnvironment = std::getenv("WAYLAND_DISPLAY");
    // An empty $WAYLAND_DISPLAY counts as unset.
    displayName_ = displayName ? displayName : (fromEnvironment && *fromEnvironment ? fromEnvironment : "wayland-0");
    display_ = wl_display_connect(displayName_.c_str());
    if (!display_)
        throw CaptureFailure("no Wayland compositor answers on " + displayName_ + ": " + std::strerror(errno));
    compositorName_ = peerProgram(wl_display_get_fd(display_));

    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static const wl_registry_listener listener{&WaylandConnection::globalAdded, &WaylandConnection::globalRemoved};
    try {
        registry_.reset(wl_display_get_registry(display_));
        wl_registry_add_listener(registry_.get(), &listener, this);
        roundtrip();  // the globals
        if (!shm_)
            throw CaptureFailure("the compositor on " + displayName_ + " offers no shared memory (wl_shm)");
        // Catches the outputs that were announced before xdg-output's manager; those already
        // described are passed over.
        for (auto& output : outputs_)
            describeOutput(*output);
        roundtrip();  // what the outputs tell
    } catch (...) {
        // The destructor does not run when the constructor throws, so the display must be closed
        // here.
        disconnect();
        throw;
    }
}

WaylandConnection::~WaylandConnection()
{
    disconnect();
}

void WaylandConnection::disconnect()
{
    // The proxies first, then the display they belong to.
    outputs_.clear();
    dataControl_.reset();
    layerShell_.reset();
    screencopy_.reset();
    xdgOutputManager_.reset();
    seat_.reset();
    compositor_.reset();
    shm_.reset();
    registry_.reset();
    // The holders are null by now, so their own destructors send nothing on the closed display.
    wl_display_disconnect(display_);
}

void WaylandConnection::globalAdded(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                    std::uint32_t version)
{
    auto& self = *static_cast<WaylandConnection*>(data);
    const std::string_view which(interface);
    // Some globals are skipped below a version because their holders destroy them with a request
    // that came later: wl_seat has it from version 5, wl_output and the layer shell from version
    // 3.
    if (which == wl_shm_interface.name)
        self.shm_.reset(bind<wl_shm>(registry, name, wl_shm_interface, version, 1));
    else if (which == wl_compositor_interface.name)
        self.compositor_.reset(bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4));
    else if (which == wl_seat_interface.name && !self.seat_ && version >= 5) {
        // Only the first usable seat is taken. Its name and version are kept so that bindSeat()
        // can bind it again.
        self.seat_.reset(bind<wl_seat>(registry, name, wl_seat_interface, version, 7));
        self.seatName_ = name;
        self.seatVersion_ = std::min(version, 7u);
    }
    else if (which == zxdg_output_manager_v1_interface.name)
        self.xdgOutputManager_.reset(
            bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface, version, 3));
    else if (which == zwlr_screencopy_manager_v1_interface.name)
        self.screencopy_.reset(
            bind<zwlr_screencopy_manager_v1>(registry, name, zwlr_screencopy_manager_v1_interface, version, 3));
    else if (which == zwlr_layer_shell_v1_interface.name && version >= 3)
        self.layerShell_.reset(bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 4));
    else if (which == zwlr_data_control_manager_v1_interface.name && version >= 2)
        self.dataControl_.reset(
            bind<zwlr_data_control_manager_v1>(registry, name, zwlr_data_control_manager_v1_interface, version, 2));
    else if (which == wl_output_interface.name && version >= 3)
        self.addOutput(name, version);
}

void WaylandConnection::globalRemoved(void* data, wl_registry*, std::uint32_t name)
{
    auto& outputs = static_cast<WaylandConnection*>(data)->outputs_;
    // A name that belongs to another kind of global matches nothing. Removal destroys the
    // WaylandOutput, so no pointer taken from outputs() may be kept across a dispatch.
    std::erase_if(outputs, [name](const auto& output) { return output->globalName == name; });
}

void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version)
{
    // On the heap, because the listeners point to it while outputs_ moves its elements as it
    // grows.
    auto output = std::make_unique<WaylandOutput>();
    output->globalName = name;
    output->output.reset(bind<wl_output>(registry_.get(), name, wl_output_interface, version, 4));

    // Events that need no action still get an empty handler, since libwayland aborts when an event
    // arrives for a null entry.
    static const wl_output_listener listener{
        .geometry = [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t transform) {
            auto& self = *static_cast<WaylandOutput*>(data);
            self.transform = transform;
            // Without xdg-output, the best the core protocol tells.
            if (self.logical.isEmpty())
                self.logical.x = x, self.logical.y = y;
        },
        .mode = [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                   std::int32_t) {
            // A compositor may list several modes; only the current one gives the buffer's size.
            if (flags & WL_OUTPUT_MODE_CURRENT) {
                auto& self = *static_cast<WaylandOutput*>(data);
                self.modeWidth = width;
                self.modeHeight = height;
            }
        },
        .done = [](void*, wl_output*) {},
        .scale = [](void* data, wl_output*, std::int32_t factor) { static_cast<WaylandOutput*>(data)->scale = factor; },
        .name = [](void* data, wl_output*, const char* name) { static_cast<WaylandOutput*>(data)->name = name; },
        .description = [](void*, wl_output*, const char*) {},
    };
    wl_output_add_listener(output->output.get(), &listener, output.get());
    outputs_.push_back(std::move(output));
    // Outputs announced before xdg-output's manager are described once the
    // first round trip has bound it.
    if (xdgOutputManager_)
        describeOutput(*outputs_.back());
}

void WaylandConnection::describeOutput(WaylandOutput& output)
{
    // Both addOutput() and the constructor come here, so an output that has its xdg-output already
    // must not get a second one.
    if (!xdgOutputManager_ || output.xdgOutput)
        return;
    static const zxdg_output_v1_listener listener{
        .logical_position = [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            auto& self = *static_cast<WaylandOutput*>(data);
            self.logical.x = x;
            self.logical.y = y;
        },
        .logical_size = [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            // Once the size is set, logical is no longer empty, and later geometry events leave
            // the position alone.
            auto& self = *static_cast<WaylandOutput*>(data);
            self.logical.width = width;
            self.logical.height = height;
        },
        .done = [](void*, zxdg_output_v1*) {},
        .name = [](void* data, zxdg_output_v1*, const char* name) {
            auto& self = *static_cast<WaylandOutput*>(data);
            // wl_output tells the name itself from version 4 on; below that this one fills it in.
            if (self.name.empty())
                self.name = name;
        },
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
    output.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &listener, &output);
}

ProxyHolder<wl_seat> WaylandConnection::bindSeat() const
{
    if (!seat_)
        return {nullptr, wl_seat_release};
    // seatVersion_ is already the lower of offered and wanted, so giving it twice binds the very
    // version that seat_ has.
    return {bind<wl_seat>(registry_.get(), seatName_, wl_seat_interface, seatVersion_, seatVersion_), wl_seat_release};
}

Rect WaylandConnection::layoutBounds() const
{
    if (outputs_.empty())
        return {};
    // Starts from the first output and not from 0, which may lie outside the layout. Outputs from
    // -1920 to 0 and from 0 to 2560 give left = -1920 and a width of 4480.
    std::int64_t left = outputs_.front()->logical.x, top = outputs_.front()->logical.y;
    std::int64_t right = outputs_.front()->logical.right(), bottom = outputs_.front()->logical.bottom();
    for (const auto& output : outputs_) {
        left = std::min(left, output->logical.x);
        top = std::min(top, output->logical.y);
        right = std::max(right, output->logical.right());
        bottom = std::max(bottom, output->logical.bottom());
    }
    return {left, top, right - left, bottom - top};
}

void WaylandConnection::roundtrip()
{
    if (wl_display_roundtrip(display_) < 0)
        throwBroken();
}

void WaylandConnection::dispatchUntil(const std::function<bool()>& done)
{
    // The condition is tested first, so nothing is waited for when it holds already.
    while (!done())
        if (wl_display_dispatch(display_) < 0)
            throwBroken();
}

void WaylandConnection::dispatchArrived()
{
    // With a timeout of 0, poll() only looks and does not wait.
    readAndDispatch(-1, 0);
}

void WaylandConnection::dispatch()
{
    if (wl_display_dispatch(display_) < 0)
        throwBroken();
}

bool WaylandConnection::dispatchOrWake(int other)
{
    return readAndDispatch(other, -1);
}

bool WaylandConnection::readAndDispatch(int other, int timeoutMilliseconds)
{
    // The read can be prepared only while the queue is empty, so queued events are handled first.
    // Once prepared, it must end in either wl_display_read_events() or wl_display_cancel_read().
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            throwBroken();
    // Requests must be sent before the wait, or the compositor could not answer them. EAGAIN means
    // only that the socket takes no more for now.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        throwBroken();
    }
    // poll() passes over a negative descriptor.
    pollfd ready[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {other, POLLIN, 0}};
    int count;
    while ((count = poll(ready, 2, timeoutMilliseconds)) < 0 && errno == EINTR) {
    }
    // Any event on the display counts, not just POLLIN, because a hang-up shows as an error only
    // when it is read.
    if (count > 0 && ready[0].revents != 0) {
        if (wl_display_read_events(display_) < 0)
            throwBroken();
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0)
        throwBroken();
    // When both are ready, the display's events have been handled by now and the caller still
    // learns of its own descriptor.
    return count > 0 && (ready[1].revents & POLLIN);
}

void WaylandConnection::checkConnection() const
{
    // Looks only at an error libwayland has already noted; a hang-up that has not been read yet
    // does not show here.
    if (wl_display_get_error(display_) != 0)
        throwBroken();
}

void WaylandConnection::throwBroken() const
{
    const int error = wl_display_get_error(display_);
    const std::string who = compositorName_.empty() ? "the compositor" : compositorName_;
    if (error == EPROTO)
        throw CaptureFailure(who + " on " + displayName_ + " closed the connection after a protocol error");
    // EPIPE stands in where no error was noted, since the text for 0 would speak of success.
    throw CaptureFailure("the connection to " + who + " on " + displayName_ + " is gone: " + std::strerror(error ? error : EPIPE));
}

} // namespace tessagrab
