#pragma once

#include <stdexcept>
#include <string>

namespace tessagrab {

// Why a capture step failed, without the member's name: the component adds
// that when it turns this into a CaptureError at its surface.
class CaptureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "0x00a00003", the way xprop and xwininfo print window ids.
std::string windowIdText(unsigned int window);

} // namespace tessagrab
