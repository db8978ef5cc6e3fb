#include "SpawnEnvironment.h"

#include <algorithm>
#include <string_view>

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
    for (auto& entry : entries_)
        pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}

} // namespace tessagrab::testing
