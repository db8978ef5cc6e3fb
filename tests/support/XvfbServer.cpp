#include "XvfbServer.h"

#include "TestConnection.h"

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

bool listsClient(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window)
{
    const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr));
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
void waitUntilWindowsAreManaged(const TestConnection& test, const std::string& displayName,
                                std::chrono::steady_clock::time_point deadline)
{
    xcb_connection_t* connection = test.get();
    const xcb_atom_t clientList = test.atom("_NET_CLIENT_LIST");
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, test.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, test.screen().root_visual, 0, nullptr);
    const auto waitForList = [&](bool listed, bool mapAgain) {
        while (listsClient(connection, test.root(), clientList, probe) != listed) {
            if (mapAgain)
                xcb_map_window(connection, probe);
            xcb_flush(connection);
            if (millisecondsLeft(deadline) == 0)
                throw std::runtime_error("openbox does not manage windows on " + displayName);
            // The root's PropertyNotify wakes this up; the timeout only
            // paces the repeated map.
            for (auto event = test.nextEvent(std::chrono::milliseconds(std::min(millisecondsLeft(deadline), 200)));
                 event; event = test.nextEvent(std::chrono::milliseconds(0))) {
            }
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
    const TestConnection connection(displayName_);
    const xcb_window_t root = connection.root();
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t checkWindow = connection.atom("_NET_SUPPORTING_WM_CHECK");

    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                           quietServerProcess({"DISPLAY=" + displayName_}));

    // The manager is ready once it has published its check window on the root.
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    for (;;) {
        const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection.get(), xcb_get_property(connection.get(), 0, root, checkWindow, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (property && xcb_get_property_value_length(property.get()) == 4)
            break;
        // The root's PropertyNotify wakes this up.
        if (!connection.nextEvent(std::chrono::milliseconds(millisecondsLeft(deadline))))
            throw std::runtime_error("openbox did not start on " + displayName_);
    }
    if (options_.windowsManaged)
        waitUntilWindowsAreManaged(connection, displayName_, deadline);
}

} // namespace tessagrab::testing
