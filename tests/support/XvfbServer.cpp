#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace tessagrab::testing {

namespace {

using namespace std::chrono_literals;
constexpr auto startTimeout = 20s;

int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Xvfb and openbox, quiet, stopped with SIGTERM as on a desktop's logout.
ChildProcess::Options quietServerProcess(std::vector<std::string> environment = {})
{
    return {.environment = std::move(environment), .read = ChildProcess::Stream::None, .stopSignal = SIGTERM};
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

bool listsClient(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096),
                               nullptr),
        &std::free);
    if (!property || property->format != 32)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

// openbox publishes its check window before it has finished starting, and a
// window mapped in between may stay unmapped for good. It is ready once it
// manages a probe window (lists it in _NET_CLIENT_LIST); until then the
// probe's map is asked for again. The probe is then destroyed, and the wait
// goes on until openbox has let go of it too: the next client of the server
// may be given the same window ids, and must not meet openbox's late
// handling of the probe.
void waitUntilWindowsAreManaged(xcb_connection_t* connection, const std::string& displayName,
                                std::chrono::steady_clock::time_point deadline)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char name[] = "_NET_CLIENT_LIST";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> clientList(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (!clientList)
        throw std::runtime_error("cannot intern " + std::string(name));

    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const auto waitForList = [&](bool listed, bool mapAgain) {
        while (listsClient(connection, screen->root, clientList->atom, probe) != listed) {
            if (mapAgain)
                xcb_map_window(connection, probe);
            xcb_flush(connection);
            if (millisecondsLeft(deadline) == 0)
                throw std::runtime_error("openbox does not manage windows on " + displayName);
            // The root's PropertyNotify wakes this up; the timeout only
            // paces the repeated map.
            pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&readable, 1, std::min(millisecondsLeft(deadline), 200));
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
                std::free(event);
        }
    };
    xcb_map_window(connection, probe);
    waitForList(true, true);
    xcb_destroy_window(connection, probe);
    waitForList(false, false);
}

} // namespace

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(Options options) : options_(std::move(options))
{
    startServer();
    try {
        if (options_.windowManager)
            startWindowManager();
    } catch (...) {
        windowManager_.reset();
        server_.reset();
        throw;
    }
}

XvfbServer::~XvfbServer() = default;

void XvfbServer::exportDisplay() const
{
    setenv("DISPLAY", displayName_.c_str(), 1);
}

void XvfbServer::startServer()
{
    // Xvfb picks a free display and writes its number to this pipe.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);

    std::vector<std::string> arguments{
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
        "-screen", "0",
        std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x" +
            std::to_string(options_.depth)};
    if (options_.separateSharedMemory)
        arguments.insert(arguments.begin(), {"unshare", "--ipc"});
    if (!options_.sharedMemory) {
        arguments.push_back("-extension");
        arguments.push_back("MIT-SHM");
    }
    arguments.insert(arguments.end(), options_.extraArguments.begin(), options_.extraArguments.end());

    try {
        // The write end is not close-on-exec: Xvfb inherits it.
        server_.emplace(arguments, quietServerProcess());
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    for (;;) {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, millisecondsLeft(deadline)) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        server_.reset();
        throw std::runtime_error("Xvfb did not start");
    }
    displayName_ = ":" + number;
}

void XvfbServer::startWindowManager()
{
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(displayName_.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        throw std::runtime_error("cannot connect to " + displayName_);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;

    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &events);

    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom)
        throw std::runtime_error("cannot intern " + std::string(name));

    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                           quietServerProcess({"DISPLAY=" + displayName_}));

    // The manager is ready once it has published its check window on the root.
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    for (;;) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(connection.get(),
                                   xcb_get_property(connection.get(), 0, root, atom->atom,
                                                    XCB_ATOM_WINDOW, 0, 1),
                                   nullptr),
            &std::free);
        if (property && xcb_get_property_value_length(property.get()) == 4)
            break;
        pollfd readable{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
        if (poll(&readable, 1, millisecondsLeft(deadline)) <= 0)
            throw std::runtime_error("openbox did not start on " + displayName_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get()))
            std::free(event);
    }
    if (options_.windowsManaged)
        waitUntilWindowsAreManaged(connection.get(), displayName_, deadline);
}

} // namespace tessagrab::testing
