#include "DemoProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool sameName(const std::string& entry, const std::string& name)
{
    return entry.compare(0, name.size() + 1, name + "=") == 0 || entry == name;
}

} // namespace

DemoProcess::DemoProcess(const std::vector<std::string>& environment, const std::vector<std::string>& unset)
{
    // A sanitizer build reports leaks at exit, and fails the exit status with them.
    std::vector<std::string> added(environment);
    added.push_back("LSAN_OPTIONS=suppressions=" TESSAGRAB_LSAN_SUPPRESSIONS ":print_suppressions=0");

    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool drop = false;
        for (const auto& name : unset)
            drop |= sameName(entry, name);
        for (const auto& set : added)
            drop |= sameName(entry, set.substr(0, set.find('=')));
        if (!drop)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = TESSAGRAB_DEMO_PATH;
    char* argv[] = {program, nullptr};
    const int error = posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    stderr_ = fds[0];
    if (error != 0) {
        close(stderr_);
        throw std::runtime_error(std::string("cannot start the demo: ") + std::strerror(error));
    }
}

DemoProcess::~DemoProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    close(stderr_);
}

DemoProcess::Exit DemoProcess::wait(int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            drain(0);
            return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)};
        }
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        drain(20); // doubles as the pause between looks
    }
    return {};
}

const std::string& DemoProcess::errorOutput()
{
    drain(0);
    return errors_;
}

void DemoProcess::drain(int timeoutMilliseconds)
{
    for (;;) {
        pollfd readable{stderr_, POLLIN, 0};
        if (poll(&readable, 1, timeoutMilliseconds) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = read(stderr_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        errors_.append(buffer, static_cast<std::size_t>(n));
        timeoutMilliseconds = 0;
    }
}
