#pragma once

#include <string>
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

} // namespace tessagrab::testing
