#include "DemoProcess.h"

#include <csignal>

namespace {

std::vector<std::string> withLeakSuppressions(std::vector<std::string> environment)
{
    // A sanitizer build reports leaks at exit, and fails the exit status with them.
    environment.push_back("LSAN_OPTIONS=suppressions=" TESSAGRAB_LSAN_SUPPRESSIONS ":print_suppressions=0");
    return environment;
}

} // namespace

DemoProcess::DemoProcess(const std::vector<std::string>& environment, const std::vector<std::string>& unset)
    : process_({TESSAGRAB_DEMO_PATH}, {.environment = withLeakSuppressions(environment),
                                       .unset = unset,
                                       .read = tessagrab::testing::ChildProcess::Stream::Errors,
                                       .stopSignal = SIGTERM})
{
}
