#pragma once

#include <chrono>

class QWidget;

namespace tessagrab {

// Hides a top-level window and returns once the screen shows what lay behind
// it, or once `bound` has passed.
//
// Qt's hide only sends the unmap. The window manager unmaps its frame later,
// and the windows behind repaint later still, when their own event loops run.
// So this waits, on a connection of its own, for the frame (the root's child
// above the window) to be unmapped, and then for DAMAGE on the root to have
// covered the whole rectangle that the frame uncovered. Qt's xcb plugin reads
// its connection's events on its own thread, so damage events could not be
// seen there.
//
// Returns true when the screen settled in time. On a platform other than xcb,
// or for a window that is not shown, it only hides and returns true.
bool hideUntilUncovered(QWidget& window,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(300));

} // namespace tessagrab
