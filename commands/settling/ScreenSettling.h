#pragma once

#include <chrono>

class QWidget;

// Everything the commands do to make the screen show what the user expects
// before a capture, and the one X question the program asks before Qt
// starts. The only code of the window and the commands that talks to X.

// True when $DISPLAY names an X server that accepts us. Qt aborts when its
// platform cannot start, so the program asks first.
bool displayReachable();

// Makes Qt open its windows on X, before the QApplication is made: the
// captures see X windows only.
void useX11Platform();

// Makes the screen show what the user sees before a capture. A menu that has
// just closed over the window leaves its image there until the window's
// pixels are put back, and the event loop stands still while a capture runs.
// So: paint the updates already due, put back from Qt's backing store what
// closed menus covered, and wait until the X server has drawn it (a round
// trip on Qt's own connection). Without an X connection (offscreen) no wait.
void settleScreen(QWidget& window);

// Waits until the X server has drawn what Qt has sent it so far: a round
// trip on Qt's own connection. Nothing without an X connection (offscreen).
void waitUntilDrawn();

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
bool hideUntilUncovered(QWidget& window, std::chrono::milliseconds bound = std::chrono::milliseconds(300));
