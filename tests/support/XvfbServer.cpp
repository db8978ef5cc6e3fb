#include "XvfbServer.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

} // namespace

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(Options options) : options_(std::move(options))
{
    startServer();
    try {
        if (options_.windowManager)
            startWindowManager();
    } catch (...) {
        stop(serverPid_);
        throw;
    }
}

XvfbServer::~XvfbServer()
{
    stop(windowManagerPid_);
    stop(serverPid_);
}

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
        serverPid_ = spawn(arguments, {});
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
        stop(serverPid_);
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

    windowManagerPid_ = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + displayName_});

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
            return;
        pollfd readable{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
        if (poll(&readable, 1, millisecondsLeft(deadline)) <= 0)
            throw std::runtime_error("openbox did not start on " + displayName_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get()))
            std::free(event);
    }
}

void XvfbServer::stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

} // namespace tessagrab::testing
