/*
 * Formats a window id as 0x and eight zero-padded hex digits.
 */
#include "core/CaptureFailure.h"

#include <cstdio>

namespace tessagrab {

std::string windowIdText(unsigned int window)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", window);
    return text;
}

} // namespace tessagrab
