#pragma once

class QWidget;

// Makes the screen show what the user sees before a capture. A menu that has
// just closed over the window leaves its image there until the window
// repaints, and the event loop stands still while a capture runs. So: repaint
// the window now, and wait until the X server has drawn it (a round trip on
// Qt's own connection). Without an X connection (offscreen) only the repaint.
void settleScreen(QWidget& window);
