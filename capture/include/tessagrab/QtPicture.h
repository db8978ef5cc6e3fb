#pragma once

// For Qt programs: a captured picture as a QImage, without copying its
// pixels. Header-only, so that the library itself needs no Qt.

#include <tessagrab/Picture.h>

#include <QImage>

namespace tessagrab {

// A read-only QImage over the picture's pixels: Format_RGB32 for an XRGB32
// picture, Format_ARGB32 for an ARGB32 one. It keeps the picture alive for
// as long as it or a copy of it lives. Writing to the image detaches it onto
// a copy of its own, as Qt does.
//
// The pad byte of an XRGB32 picture is undefined, and Qt reads it right only
// in QImage::pixel() and when it draws onto a target without alpha
// (Format_RGB32); onto one with alpha (the X11 backing store of a window is
// ARGB32_Premultiplied) it copies the byte in as alpha. Draw such a picture
// there through convertToFormat(QImage::Format_ARGB32_Premultiplied) of the
// part that shows, which sets it.
inline QImage toQImage(const Picture& picture)
{
    if (picture.isNull())
        return QImage();
    auto* kept = new Picture(picture);
    const QImage::Format format =
        picture.format() == PixelFormat::XRGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    return QImage(reinterpret_cast<const uchar*>(kept->pixels()), kept->width(), kept->height(), kept->stride(),
                  format, [](void* info) { delete static_cast<Picture*>(info); }, kept);
}

} // namespace tessagrab
