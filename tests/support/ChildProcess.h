#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

// A program started by a test, with its standard output readable line by
// line. Terminated and reaped when the object goes away.
class ChildProcess {
public:
    // Starts `arguments[0]` (looked up in PATH) with `extraEnvironment`
    // ("NAME=value") added to this process's environment.
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of its output, without the line feed. Throws
    // std::runtime_error when none comes within `timeout`.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
};

} // namespace tessagrab::testing
