#pragma once

#include <QIcon>
#include <QImage>

// The program's icon: a camera in front of a window with a dark blue title
// bar, 16 x 16 pixels in 16 colours with transparent corners.
QImage appIconImage();

// The same picture at 32 x 32, each pixel doubled: the toolbar button's image.
QImage appIconImage32();

// Both sizes, for the window and the toolbar button.
QIcon appIcon();
