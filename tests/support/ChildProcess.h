#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

// A program the test runs (xclip, xsel, xdotool, a test window), its
// standard output collected whole or read line by line. Killed and reaped if still running when the object goes.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> environment; // "NAME=value", added to ours
        std::string input;                     // written to its standard input, then closed
    };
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

    // Runs a program to its end.
    static Result run(std::vector<std::string> arguments, Options options = {});

private:
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;  // read by readLine, not yet returned
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace tessagrab::testing
