#pragma once

#include "PictureFileName.h"

class QImage;
class QWidget;

// Keeping what the picture area shows: in a file, or on the clipboard.

// Asks for a file name with a dialog over `parent`, proposing one with the
// date and time in the user's pictures folder (the home folder when there is
// none), and saves the picture there as PNG or BMP. Nothing when the user
// cancels; a message box says why when the file cannot be written.
void savePictureAs(QWidget& parent, const QImage& picture);

// Writes the picture to `file`; when that fails, a message box over `parent`
// says why, and it returns false.
bool writePictureOrSayWhy(QWidget& parent, const QImage& picture, const PictureFile& file);

// Puts the picture on the clipboard as an image.
void copyPicture(const QImage& picture);
