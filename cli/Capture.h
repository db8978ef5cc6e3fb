#pragma once

#include "CommandLine.h"

#include <tessagrab/Capturer.h>

#include <optional>
#include <string>
#include <vector>

namespace tessagrab::cli {

// The monitor that --monitor names: by its number in `monitors` (from 0) or
// by its name. Throws std::runtime_error listing what there is.
const Monitor& findMonitor(const std::vector<Monitor>& monitors, const std::string& numberOrName);

// One line per monitor for --list-monitors: "0 HDMI-1 1920x1080+0+0 primary".
std::string monitorList(const std::vector<Monitor>& monitors);

// Takes the picture that `invocation` asks for, after its delay; nothing
// when the user cancels the marking. Throws CaptureError when the capture fails.
std::optional<Picture> capture(const Capturer& capturer, const Invocation& invocation);

} // namespace tessagrab::cli
