#pragma once

#include <tessagrab/Capturer.h>

#include <vector>

namespace tessagrab {

class XcbConnection;

// The monitors RandR (1.5) lists for the screen, the primary one marked.
// Where the server has no RandR 1.5, the whole screen as one monitor named
// "screen". Throws CaptureFailure when the server refuses the request.
std::vector<Monitor> randrMonitors(const XcbConnection& connection);

} // namespace tessagrab
