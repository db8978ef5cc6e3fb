#pragma once

#include "CommandLine.h"

#include <tessagrab/Picture.h>

#include <chrono>
#include <string>

namespace tessagrab::cli {

// The name scrot would give, in this tool's own: "2026-12-18-194210_1920x1080_tessagrab.png",
// local time, with the format's extension.
std::string defaultFileName(std::chrono::system_clock::time_point when, int width, int height, FileFormat format);

// Writes the picture in `format` to `file` ("-": standard output, which must
// not be a terminal), replacing a file of that name. Throws std::runtime_error
// naming the file and the reason.
void writePicture(const Picture& picture, FileFormat format, const std::string& file);

// Writes it under `name`, or, when a file of that name exists, under the
// first free one of name_001.ext, name_002.ext, ...; never replaces a file.
// Returns the name used.
std::string writePictureToNewFile(const Picture& picture, FileFormat format, const std::string& name);

} // namespace tessagrab::cli
