#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The demo program run as a child process for a test: its stderr collected,
// stopped with SIGTERM when the object goes if it is still running.
class DemoProcess {
public:
    // `environment`: NAME=value entries that replace or add to this process's
    // environment; `unset`: names to leave out.
    DemoProcess(const std::vector<std::string>& environment, const std::vector<std::string>& unset = {});
    ~DemoProcess();
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    struct Exit {
        bool exited = false;  // false: killed by a signal, or still running at the deadline
        int status = -1;      // exit status, or the signal's number
    };
    // Waits up to `seconds` for the program to end.
    Exit wait(int seconds);

    // Everything written to stderr so far (all of it once the program has ended).
    const std::string& errorOutput();

private:
    void drain(int timeoutMilliseconds);

    pid_t pid_ = -1;
    int stderr_ = -1;
    std::string errors_;
};
