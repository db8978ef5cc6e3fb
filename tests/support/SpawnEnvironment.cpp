#include "SpawnEnvironment.h"

extern char** environ;

namespace tessagrab::testing {

SpawnEnvironment::SpawnEnvironment(const std::vector<std::string>& extra) : entries_(extra)
{
    for (char** entry = environ; *entry; ++entry)
        entries_.emplace_back(*entry);
    for (auto& entry : entries_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

} // namespace tessagrab::testing
