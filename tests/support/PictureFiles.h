#pragma once

#include <tessagrab/Picture.h>

#include <cstdint>
#include <vector>

namespace tessagrab::testing {

// A picture of opaque pseudo-random pixels, the same for the same seed. Noise
// does not compress, so its PNG is about as large as its pixels.
Picture noisePicture(int width, int height, std::uint32_t seed);

// Decoders for what the clipboard serves; they throw std::runtime_error on
// anything that is not a well-formed file.
Picture decodePng(const std::vector<std::uint8_t>& file);
Picture decodeBmp(const std::vector<std::uint8_t>& file);

// True when both have the same size and the same pixels, as pixel() reads them.
bool samePixels(const Picture& a, const Picture& b);

} // namespace tessagrab::testing
