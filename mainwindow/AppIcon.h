#pragma once

#include <QIcon>
#include <QImage>

#include <span>

// The program's icon: a camera in front of a window with a dark blue title
// bar, drawn for each size it is shown at. The 16 x 16 is pixel art in 16
// colours with a transparency mask; the larger ones come from the scalable
// drawing, antialiased.
std::span<const int> appIconSizes();

// The drawing made for `size` x `size` pixels (one of appIconSizes()), as
// ARGB32. Throws std::invalid_argument for a size with no drawing.
QImage appIconImage(int size);

// Every size: the window's icon (and so its _NET_WM_ICON) and the toolbar
// button's image, which Qt picks at 32 x 32.
QIcon appIcon();
