#include "wayland/DataControlClipboard.h"

#include "core/CaptureFailure.h"
#include "wayland/WaylandConnection.h"

#include <tessagrab/Picture.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessagrab {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* pngType = "image/png";
constexpr const char* bmpType = "image/bmp";

// Writes all of `bytes` to a pasting program, which may stop reading.
void writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    // Back to blocking: the reader takes its time.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    close(fd);
}

} // namespace

// Everything the serving thread touches; only it uses the connection once
// it runs.
struct DataControlClipboard::Server {
    WaylandConnection connection;
    ProxyHolder<zwlr_data_control_device_v1> device{nullptr, zwlr_data_control_device_v1_destroy};
    ProxyHolder<zwlr_data_control_source_v1> source{nullptr, zwlr_data_control_source_v1_destroy};
    // What the source serves: the picture announced last, or a later one
    // that a paste took from `pending`.
    Picture offered;
    std::optional<std::vector<std::uint8_t>> png;  // made on the first paste
    std::optional<std::vector<std::uint8_t>> bmp;
    AnnounceSchedule schedule;

    std::mutex mutex;                 // guards pending, arrived and stopping
    // The latest picture offered; while ours is on the clipboard it waits
    // here for its announcement, so that `offered` keeps its memory (a
    // capture's buffer) from the captures twice a second, not at each one.
    std::optional<Picture> pending;
    bool arrived = false;             // pending came since the thread last looked
    bool stopping = false;
    int wake[2] = {-1, -1};
    std::thread thread;

    Server(const std::string& displayName, AnnounceSchedule announceSchedule)
        : connection(displayName.c_str()), schedule(announceSchedule) {}

    void serve();
    // Takes the latest offered picture, if any, into `offered`; unless
    // `announcing`, clipboard managers hear of it on the schedule.
    bool takePending(bool announcing = false);
    // Puts off the announcement for pictures offered since the last look.
    void noteArrivals();
    void announceIfDue();
    void announce();
    void takenAway();
    void send(const char* type, int fd);
};

bool DataControlClipboard::Server::takePending(bool announcing)
{
    std::optional<Picture> next;
    bool unnoted = false;
    {
        std::lock_guard lock(mutex);
        next.swap(pending);
        unnoted = std::exchange(arrived, false);
    }
    if (!next)
        return false;
    offered = std::move(*next);
    png.reset();
    bmp.reset();
    if (unnoted && !announcing && source)
        schedule.pictureArrived(Clock::now());
    return true;
}

void DataControlClipboard::Server::noteArrivals()
{
    {
        std::lock_guard lock(mutex);
        if (!std::exchange(arrived, false))
            return;
    }
    schedule.pictureArrived(Clock::now());
}

void DataControlClipboard::Server::announceIfDue()
{
    if (!schedule.isDue(Clock::now(), false))
        return;
    noteArrivals();
    if (schedule.announceNow(Clock::now(), false)) {
        takePending(true);
        if (!offered.isNull())
            announce();
    }
}

void DataControlClipboard::Server::takenAway()
{
    source.reset();
    offered = Picture();
    png.reset();
    bmp.reset();
    schedule.cancel();
    // A picture waiting since before the last look is older than what the
    // other program put there; one offered since may be newer, and takes
    // the clipboard back.
    std::lock_guard lock(mutex);
    if (!arrived)
        pending.reset();
}

// A new source tells every clipboard client of the seat that the
// clipboard has changed.
void DataControlClipboard::Server::announce()
{
    static const zwlr_data_control_source_v1_listener listener{
        .send = [](void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
            static_cast<Server*>(data)->send(type, fd);
        },
        .cancelled = [](void* data, zwlr_data_control_source_v1* source) {
            auto& self = *static_cast<Server*>(data);
            if (self.source.get() == source)
                self.takenAway();
        },
    };
    ProxyHolder<zwlr_data_control_source_v1> made{
        zwlr_data_control_manager_v1_create_data_source(connection.dataControl()), zwlr_data_control_source_v1_destroy};
    zwlr_data_control_source_v1_add_listener(made.get(), &listener, this);
    zwlr_data_control_source_v1_offer(made.get(), pngType);
    zwlr_data_control_source_v1_offer(made.get(), bmpType);
    zwlr_data_control_device_v1_set_selection(device.get(), made.get());
    source = std::move(made);
    wl_display_flush(connection.display());
}

void DataControlClipboard::Server::send(const char* type, int fd)
{
    takePending(); // a paste gets the latest capture, announced or not
    if (offered.isNull()) {
        close(fd);
        return;
    }
    if (std::strcmp(type, pngType) == 0) {
        if (!png)
            png = offered.encodePng();
        writeAll(fd, *png);
    } else if (std::strcmp(type, bmpType) == 0) {
        if (!bmp)
            bmp = offered.encodeBmp();
        writeAll(fd, *bmp);
    } else {
        close(fd);
    }
}

void DataControlClipboard::Server::serve()
{
    // A paster that goes away mid-paste must not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    wl_display* display = connection.display();
    for (;;) {
        {
            std::lock_guard lock(mutex);
            // A picture waiting for its announcement needs none: the
            // selection goes with us.
            if (stopping)
                break;
        }
        if (!source) {
            // Nothing of ours on the clipboard (the first picture, or
            // another program took it): no reason to wait.
            if (takePending(true))
                announce();
        } else {
            noteArrivals();
        }
        announceIfDue();
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return;
        wl_display_flush(display);
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        int timeout = -1;
        if (const auto due = schedule.due()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            return;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0)
                return;  // the compositor went: nothing left to serve
        } else {
            wl_display_cancel_read(display);
        }
        if (fds[0].revents & (POLLHUP | POLLERR))
            return;
        if (fds[1].revents & POLLIN) {
            char drained[64];
            [[maybe_unused]] const ssize_t got = read(wake[0], drained, sizeof drained);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return;
        // A SIGPIPE held back by the mask is dropped here.
        timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) > 0) {
        }
    }
}

DataControlClipboard::DataControlClipboard(const std::string& displayName, AnnounceSchedule schedule)
    : server_(std::make_unique<Server>(displayName, schedule))
{
    Server& server = *server_;
    if (!server.connection.dataControl())
        throw CaptureFailure("the compositor on " + server.connection.displayName()
                             + " offers no clipboard to a program without a window of its own "
                               "(zwlr_data_control_manager_v1)");
    if (!server.connection.seat())
        throw CaptureFailure("the compositor on " + server.connection.displayName() + " has no seat for a clipboard");
    server.device.reset(
        zwlr_data_control_manager_v1_get_data_device(server.connection.dataControl(), server.connection.seat()));
    static const zwlr_data_control_device_v1_listener listener{
        .data_offer = [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
            // Others' offers are not read here.
            zwlr_data_control_offer_v1_destroy(offer);
        },
        .selection = [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
        .finished = [](void*, zwlr_data_control_device_v1*) {},
        .primary_selection = [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
    };
    zwlr_data_control_device_v1_add_listener(server.device.get(), &listener, &server);
    server.connection.roundtrip();
    if (pipe2(server.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CaptureFailure(std::string("cannot make the clipboard's wake-up pipe: ") + std::strerror(errno));
    server.thread = std::thread([&server] { server.serve(); });
}

DataControlClipboard::~DataControlClipboard()
{
    {
        std::lock_guard lock(server_->mutex);
        server_->stopping = true;
    }
    [[maybe_unused]] const ssize_t written = write(server_->wake[1], "x", 1);
    server_->thread.join();
    // Offers the compositor announced meanwhile are objects of ours too:
    // handled (and so destroyed) before the device goes.
    server_->source.reset();
    wl_display_roundtrip(server_->connection.display());
    server_->device.reset();
    wl_display_roundtrip(server_->connection.display());
    close(server_->wake[0]);
    close(server_->wake[1]);
}

void DataControlClipboard::offer(Picture picture)
{
    {
        std::lock_guard lock(server_->mutex);
        server_->pending = std::move(picture);
        server_->arrived = true;
    }
    [[maybe_unused]] const ssize_t written = write(server_->wake[1], "x", 1);
}

} // namespace tessagrab
