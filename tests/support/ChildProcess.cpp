/*
 * Starts a program with a pipe to its standard input and one from the stream to be read, and
 * collects that stream in buffered_. All reading goes through readAvailable, which sets output_ to
 * -1 once the stream has ended. running() collects the exit status and remembers in reaped_ that
 * it has, so that the pid is not waited for twice; the destructor uses both to stop what still
 * runs.
 */
#include "ChildProcess.h"

#include "SpawnEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessagrab::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What is left until `deadline`, for poll: never negative.
int millisecondsLeft(Clock::time_point deadline)
{
    // The cast cuts off fractions: with 0.9 ms left this gives 0, which the callers take as
    // expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

constexpr auto stopGrace = 5s;

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments) : ChildProcess(std::move(arguments), Options{}) {}

ChildProcess::ChildProcess(std::vector<std::string> arguments, Options options)
    : arguments_(std::move(arguments)), stopSignal_(options.stopSignal)
{
    int out[2];
    int in[2];
    // Close-on-exec keeps the original pipe ends out of the program, while the dup2 copies stay
    // open in it. Otherwise it would hold the write end of its own input and never see that input
    // end.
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
    // The array has to end in a null pointer. The others point into arguments_, which must not
    // change before the spawn.
    argv.push_back(nullptr);
    SpawnEnvironment environment(options.environment, options.unset);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    for (const auto& [stream, fd] : {std::pair{Stream::Output, STDOUT_FILENO}, std::pair{Stream::Errors, STDERR_FILENO}}) {
        if (options.read == stream)
            posix_spawn_file_actions_adddup2(&actions, out[1], fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environment.get());
    posix_spawn_file_actions_destroy(&actions);
    // While our copy of out[1] was open, reading output_ would never reach its end, even after the
    // program had gone.
    close(in[0]);
    close(out[1]);
    output_ = out[0];
    if (error != 0) {
        // No destructor runs after a constructor that throws, so the remaining descriptors are
        // closed here.
        close(in[1]);
        close(output_);
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments_[0] + ": " + std::strerror(error));
    }
    // Small inputs only: they fit into the pipe without waiting for the reader.
    if (!options.input.empty()) {
        [[maybe_unused]] const ssize_t written = write(in[1], options.input.data(), options.input.size());
    }
    // The program sees the end of its input here, also when it was given none.
    close(in[1]);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && running()) {
        if (stopSignal_ != SIGKILL) {
            kill(pid_, stopSignal_);
            // This wait also drains the pipe, so a program blocked on writing can go on and handle
            // the signal.
            waitForExit(stopGrace);
        }
        // SIGKILL cannot be ignored: this wait ends.
        if (running()) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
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
    // With WNOHANG the call returns 0 while the program runs. Once it returns the pid, the system
    // may give that number to another process.
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

// Only the first poll waits; after a chunk has come, `wait` is 0 and the loop just takes what is
// already there. A poll that times out or fails returns true, since the stream has not been seen
// to end.
bool ChildProcess::readAvailable(std::chrono::milliseconds timeout)
{
    int wait = static_cast<int>(timeout.count());
    while (output_ >= 0) {
        pollfd readable{output_, POLLIN, 0};
        if (poll(&readable, 1, wait) <= 0)
            return true;
        char chunk[65536];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean that every write end is closed; a read error other than EINTR is treated
        // as the end too.
        if (got <= 0) {
            close(output_);
            output_ = -1;
            break;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
        wait = 0;
    }
    return false;
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the stream is checked, so lines read before the end are
        // still handed out. If "a\nb\n" came in one read, two calls return "a" and "b" and the
        // third throws.
        const auto end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        if (output_ < 0)
            throw std::runtime_error(arguments_[0] + " closed its output");
        const int left = millisecondsLeft(deadline);
        pollfd readable{output_, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, left) <= 0)
            throw std::runtime_error(arguments_[0] + " wrote no line of output in time");
        readAvailable(0ms);
    }
}

ChildProcess::Result ChildProcess::finish(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (output_ >= 0) {
        const int left = millisecondsLeft(deadline);
        pollfd readable{output_, POLLIN, 0};
        // An interrupted poll returns -1 and falls through; the loop then polls again with the
        // time left.
        if (left <= 0 || poll(&readable, 1, left) == 0)
            throw std::runtime_error(arguments_[0] + " did not finish in time");
        readAvailable(0ms);
    }
    // Its output ended; the exit itself may still be on its way.
    while (running()) {
        if (millisecondsLeft(deadline) <= 0)
            throw std::runtime_error(arguments_[0] + " closed its output but did not exit in time");
        std::this_thread::sleep_for(5ms);
    }
    Result result;
    // Lines that readLine has already returned are not part of this.
    result.output.assign(buffered_.begin(), buffered_.end());
    buffered_.clear();
    result.exitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    return result;
}

ChildProcess::Exit ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        if (millisecondsLeft(deadline) <= 0)
            return {};
        // Reading doubles as the pause between looks; once the stream has
        // ended there is nothing to wait on but time.
        if (!readAvailable(20ms))
            std::this_thread::sleep_for(20ms);
    }
    // Picks up what the program wrote between the last read and its exit.
    readAvailable(0ms);
    // `exit 3` gives {true, 3}; death by SIGKILL gives {false, 9}.
    if (WIFEXITED(status_))
        return {true, WEXITSTATUS(status_)};
    return {false, WIFSIGNALED(status_) ? WTERMSIG(status_) : -1};
}

const std::string& ChildProcess::outputSoFar()
{
    readAvailable(0ms);
    return buffered_;
}

ChildProcess::Result ChildProcess::run(std::vector<std::string> arguments, Options options)
{
    ChildProcess process(std::move(arguments), std::move(options));
    return process.finish();
}

} // namespace tessagrab::testing
