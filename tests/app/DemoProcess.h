#pragma once

#include "ChildProcess.h"

#include <string>
#include <vector>

// The demo program run as a child process for a test: its stderr collected,
// stopped with SIGTERM when the object goes if it is still running.
class DemoProcess {
public:
    // `environment`: NAME=value entries that replace or add to this process's
    // environment; `unset`: names to leave out.
    DemoProcess(const std::vector<std::string>& environment, const std::vector<std::string>& unset = {});

    using Exit = tessagrab::testing::ChildProcess::Exit;
    // Waits up to `seconds` for the program to end.
    Exit wait(int seconds) { return process_.waitForExit(std::chrono::seconds(seconds)); }

    // Everything written to stderr so far (all of it once the program has ended).
    const std::string& errorOutput() { return process_.outputSoFar(); }

private:
    tessagrab::testing::ChildProcess process_;
};
