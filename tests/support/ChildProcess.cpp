#include "ChildProcess.h"

#include "SpawnEnvironment.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tessagrab::testing {

ChildProcess::ChildProcess(std::vector<std::string> arguments) : ChildProcess(std::move(arguments), Options{}) {}

ChildProcess::ChildProcess(std::vector<std::string> arguments, Options options)
    : arguments_(std::move(arguments))
{
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }

    std::vector<char*> argv;
    for (auto& argument : arguments_)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    SpawnEnvironment environment(options.environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environment.get());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    output_ = out[0];
    if (error != 0) {
        close(in[1]);
        close(output_);
        throw std::runtime_error("cannot start " + arguments_[0] + ": " + std::strerror(error));
    }
    // Small inputs only: they fit into the pipe without waiting for the reader.
    if (!options.input.empty()) {
        [[maybe_unused]] const ssize_t written = write(in[1], options.input.data(), options.input.size());
    }
    close(in[1]);
}

ChildProcess::~ChildProcess()
{
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
    }
    if (output_ >= 0)
        close(output_);
}

void ChildProcess::signal(int number) const
{
    kill(pid_, number);
}

bool ChildProcess::running()
{
    if (reaped_)
        return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{output_, POLLIN, 0};
        if (output_ < 0 || left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error(arguments_[0] + " wrote no line of output in time");
        char chunk[256];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error(arguments_[0] + " closed its output");
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

ChildProcess::Result ChildProcess::finish(std::chrono::milliseconds timeout)
{
    Result result;
    result.output.assign(buffered_.begin(), buffered_.end());
    buffered_.clear();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[65536];
    while (output_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{output_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0)
            throw std::runtime_error(arguments_[0] + " did not finish in time");
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            close(output_);
            output_ = -1;
            break;
        }
        result.output.insert(result.output.end(), buffer, buffer + got);
    }
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    result.exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    return result;
}

ChildProcess::Result ChildProcess::run(std::vector<std::string> arguments, Options options)
{
    ChildProcess process(std::move(arguments), std::move(options));
    return process.finish();
}

} // namespace tessagrab::testing
