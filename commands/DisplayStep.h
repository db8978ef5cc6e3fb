#pragma once

#include <tessagrab/Variant.h>

#include <QImage>

class PictureBox;

// A QImage over the picture's own pixels, no copy; the image keeps the
// picture alive for as long as it (or a copy of it) exists.
QImage imageOf(const tessagrab::Picture& picture);

// The display step of every capture command: shows the picture that a
// capture returned in the picture area, in place of the one before. A result
// without a picture (empty, as when the user cancels marking a rectangle, or
// a null picture) leaves the area as it was; any other kind of value throws
// ConversionError.
void displayPicture(PictureBox& area, const tessagrab::Variant& result);
