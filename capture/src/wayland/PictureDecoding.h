#pragma once

#include <tessagrab/Picture.h>

#include <string>

namespace tessagrab {

// The picture in a PNG file, made opaque. Throws CaptureFailure when the
// file cannot be read or is no PNG.
Picture decodePngFile(const std::string& path);

} // namespace tessagrab
