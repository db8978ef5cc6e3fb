#pragma once

#include <tessagrab/Picture.h>

#include <cstdint>
#include <vector>

namespace tessagrab {

// The picture as a PNG file (8-bit RGB, no alpha since captures are opaque),
// compressed for speed rather than size. Throws std::runtime_error when
// libpng fails.
std::vector<std::uint8_t> encodePng(const Picture& picture);

// The picture as a BMP file (32-bit BI_RGB, bottom-up rows): little more than
// a copy of the pixels.
std::vector<std::uint8_t> encodeBmp(const Picture& picture);

} // namespace tessagrab
