#pragma once

#include <tessagrab/Picture.h>

namespace tessagrab::cli {

// Puts `picture` on the clipboard from a process of its own, which goes on in
// the background, detached from the terminal, until another program takes
// the clipboard or a clipboard manager has kept the picture (as xclip does).
// Returns once that process owns the clipboard; throws std::runtime_error
// with its reason when it could not. Call it while no other thread runs: it
// forks.
void serveClipboardInBackground(const Picture& picture);

} // namespace tessagrab::cli
