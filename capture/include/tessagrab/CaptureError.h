#pragma once

#include <stdexcept>
#include <string>

namespace tessagrab {

// Thrown by every member of the capture component that fails. The message
// names the member and the reason, e.g.
// "CaptureWindow: there is no window 0x00a00003".
class CaptureError : public std::runtime_error {
public:
    CaptureError(const std::string& member, const std::string& reason)
        : std::runtime_error(member + ": " + reason) {}
};

// Thrown by Variant when a value has no meaning as the kind asked for.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessagrab
