#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

// How a ChildProcess starts and stops.
struct ChildProcessOptions {
    // The stream the test reads; its others go to /dev/null.
    enum class Stream { Output, Errors, None };

    std::vector<std::string> environment; // "NAME=value", in place of ours of that name
    std::string input;                     // written to its standard input, then closed
    std::vector<std::string> unset;        // names of ours that it does not get
    Stream read = Stream::Output;
    int stopSignal = SIGKILL;
};

// A program the test runs (Xvfb, openbox, xclip, xdotool, a test window, the
// demo), one of its output streams collected whole or read line by line.
// Stopped and reaped if still running when the object goes: `stopSignal`
// first, SIGKILL when that has not ended it within a few seconds.
class ChildProcess {
public:
    using Options = ChildProcessOptions;
    using Stream = ChildProcessOptions::Stream;
    explicit ChildProcess(std::vector<std::string> arguments);
    ChildProcess(std::vector<std::string> arguments, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    bool running();

    // The next line of its output, without the line feed. Throws
    // std::runtime_error when none comes within `timeout`.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Reads its output to the end and waits for it to exit. Throws
    // std::runtime_error when that takes longer than `timeout`.
    struct Result {
        int exitStatus = -1; // -1 when a signal ended it
        std::vector<std::uint8_t> output;
        std::string text() const { return {output.begin(), output.end()}; }
    };
    Result finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Waits up to `timeout` for it to end, reading its output meanwhile.
    struct Exit {
        bool exited = false; // false: a signal ended it, or it still runs
        int status = -1;     // its exit status, or the signal's number
    };
    Exit waitForExit(std::chrono::milliseconds timeout);

    // Its output so far that readLine has not returned.
    const std::string& outputSoFar();

    // Runs a program to its end.
    static Result run(std::vector<std::string> arguments, Options options = {});

private:
    // Reads what has come, waiting up to `timeout` for the first of it.
    // False once the stream has ended.
    bool readAvailable(std::chrono::milliseconds timeout);

    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;  // read, not yet returned by readLine
    bool reaped_ = false;
    int status_ = 0;
    int stopSignal_ = SIGKILL;
};

} // namespace tessagrab::testing
