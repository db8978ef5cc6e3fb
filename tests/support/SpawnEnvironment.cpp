/*
 * Builds the environment for a child process and starts the child with its output in a log file.
 * The constructor takes the caller's entries first, then adds those of this process whose names
 * are neither replaced nor unset. spawnIntoLog() passes the resulting pointer array to
 * posix_spawnp, which looks the program up in the PATH of this process, not in the one being
 * passed.
 */
#include "SpawnEnvironment.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace tessagrab::testing {

namespace {

std::string_view nameOf(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

} // namespace

SpawnEnvironment::SpawnEnvironment(const std::vector<std::string>& extra, const std::vector<std::string>& unset)
    : entries_(extra)
{
    const auto named = [](std::string_view name) {
        return [name](std::string_view entry) { return nameOf(entry) == name; };
    };
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (std::none_of(extra.begin(), extra.end(), named(name))
            && std::none_of(unset.begin(), unset.end(), [&](const std::string& gone) { return gone == name; }))
            entries_.emplace_back(*entry);
    }
    // Only once entries_ is complete: a growing vector moves its strings, and short ones hold
    // their text inside the object, so earlier pointers would dangle.
    for (auto& entry : entries_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

pid_t spawnIntoLog(const std::vector<std::string>& arguments, SpawnEnvironment& environment, const std::string& log,
                   bool appendLog, pid_t group)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | (appendLog ? O_APPEND : O_TRUNC), 0644);
    // File actions run in the order added, so stdout is already the log here. Both streams then
    // share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With a new session the child also leads a new process group, so its pid serves as the group
    // id for signals.
    if (group < 0) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    } else {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, group);
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.get());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

} // namespace tessagrab::testing
