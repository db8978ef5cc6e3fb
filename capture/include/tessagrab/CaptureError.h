#pragma once

#include <tessagrab/Export.h>

#include <stdexcept>
#include <string>

namespace tessagrab {

// Thrown by every capture call that fails. The message names the call and
// the reason, e.g. "CaptureWindow: there is no window 0x00a00003".
class TESSAGRAB_EXPORT CaptureError : public std::runtime_error {
public:
    CaptureError(const std::string& member, const std::string& reason)
        : std::runtime_error(member + ": " + reason), member_(member), reason_(reason) {}

    // The call that failed ("window", "CaptureWindow") and why, apart.
    const std::string& member() const { return member_; }
    const std::string& reason() const { return reason_; }

private:
    std::string member_;
    std::string reason_;
};

// Thrown by Variant when a value has no meaning as the kind asked for.
class TESSAGRAB_EXPORT ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessagrab
