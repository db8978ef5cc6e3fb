/*
 * Carries out a parsed command line on a Capturer: the chosen source decides which of its calls
 * takes the picture, and a monitor is first looked up by number or name. The numbers that the list
 * and the error message print are positions in the vector, the same ones the lookup accepts.
 */
#include "Capture.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tessagrab::cli {

namespace {

std::string geometry(const Rect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

std::string names(const std::vector<Monitor>& monitors)
{
    std::string all;
    for (std::size_t i = 0; i < monitors.size(); ++i)
        all += (i ? ", " : "") + std::to_string(i) + " " + monitors[i].name;
    return all.empty() ? "none" : all;
}

} // namespace

// The result refers into `monitors`, which must outlive it.
const Monitor& findMonitor(const std::vector<Monitor>& monitors, const std::string& numberOrName)
{
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(numberOrName.data(), numberOrName.data() + numberOrName.size(), index);
    // Only digits from end to end make a number: "1" is an index, "1a" a name.
    const bool isNumber = error == std::errc() && end == numberOrName.data() + numberOrName.size();
    if (isNumber && index < monitors.size())
        return monitors[index];
    // A number out of range is not tried as a name: with two monitors, "2" goes straight to the
    // error.
    if (!isNumber) {
        const auto named = std::find_if(monitors.begin(), monitors.end(),
                                        [&](const Monitor& m) { return m.name == numberOrName; });
        if (named != monitors.end())
            return *named;
    }
    throw std::runtime_error("monitor: there is no monitor \"" + numberOrName + "\" (the monitors: " +
                             names(monitors) + ")");
}

std::string monitorList(const std::vector<Monitor>& monitors)
{
    std::string lines;
    for (std::size_t i = 0; i < monitors.size(); ++i)
        lines += std::to_string(i) + " " + monitors[i].name + " " + geometry(monitors[i].area) +
                 (monitors[i].primary ? " primary" : "") + "\n";
    return lines;
}

std::optional<Picture> capture(const Capturer& capturer, const Invocation& invocation)
{
    const CaptureOptions options{.region = invocation.region, .delay = invocation.delay, .pointer = invocation.pointer};
    std::optional<Picture> picture;
    switch (invocation.source) {
    case Invocation::Source::Desktop: picture = capturer.desktop(options); break;
    case Invocation::Source::Window: picture = capturer.window(invocation.window, options); break;
    case Invocation::Source::ActiveWindow: picture = capturer.activeWindow(invocation.frame, options); break;
    case Invocation::Source::Selection: picture = capturer.area(options); break;
    case Invocation::Source::Monitor:
        // Keep both calls in one statement: the monitor refers into the list, which, if a
        // temporary, lives only until the statement ends.
        picture = capturer.monitor(findMonitor(capturer.monitors(), invocation.monitor), options);
        break;
    }
    return picture;
}

} // namespace tessagrab::cli
