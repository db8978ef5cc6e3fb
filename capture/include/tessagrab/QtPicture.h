#pragma once

// For Qt programs: a captured picture as a QImage, without copying its
// pixels. Header-only, so that the library itself needs no Qt.

#include <tessagrab/Picture.h>

#include <QImage>

namespace tessagrab {

// A read-only QImage over the picture's pixels (Format_RGB32: captures are
// opaque); it keeps the picture alive for as long as it or a copy of it
// lives. Writing to the image detaches it onto a copy of its own, as Qt does.
inline QImage toQImage(const Picture& picture)
{
    if (picture.isNull())
        return QImage();
    auto* kept = new Picture(picture);
    return QImage(reinterpret_cast<const uchar*>(kept->pixels()), kept->width(), kept->height(), kept->stride(),
                  QImage::Format_RGB32, [](void* info) { delete static_cast<Picture*>(info); }, kept);
}

} // namespace tessagrab
