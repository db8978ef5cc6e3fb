#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessagrab::testing {

// This process's environment with `extra` ("NAME=value") in place of our
// entries of those names and without the names in `unset`, in the form
// posix_spawn takes.
class SpawnEnvironment {
public:
    explicit SpawnEnvironment(const std::vector<std::string>& extra, const std::vector<std::string>& unset = {});
    SpawnEnvironment(const SpawnEnvironment&) = delete;
    SpawnEnvironment& operator=(const SpawnEnvironment&) = delete;

    // The entries, ending in a null pointer; valid while this object lives.
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Starts `arguments` in the background with `environment` as it stands,
// stdin from /dev/null and stdout and stderr into the file `log`
// (`appendLog`: after what it holds), in the process group `group` (0: one
// of its own; -1: a session of its own). Throws std::runtime_error when it
// cannot start.
pid_t spawnIntoLog(const std::vector<std::string>& arguments, SpawnEnvironment& environment, const std::string& log,
                   bool appendLog, pid_t group);

} // namespace tessagrab::testing
