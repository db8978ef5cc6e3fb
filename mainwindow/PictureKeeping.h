#pragma once

class QImage;
class QWidget;

// Keeping what the picture area shows: in a file, or on the clipboard.

// Asks for a file name with a dialog over `parent`, proposing one with the
// date and time in the user's pictures folder (the home folder when there is
// none), and saves the picture there as PNG or BMP. Nothing when the user
// cancels. Throws std::runtime_error when the file cannot be written.
void savePictureAs(QWidget& parent, const QImage& picture);

// Puts the picture on the clipboard as an image.
void copyPicture(const QImage& picture);
