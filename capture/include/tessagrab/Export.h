#pragma once

// Marks the classes and functions that the shared library exports. It is
// built with hidden visibility: whatever is not marked stays internal, so
// the internals can change without touching the library's ABI.
#define TESSAGRAB_EXPORT __attribute__((visibility("default")))
