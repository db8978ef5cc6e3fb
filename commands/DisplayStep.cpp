#include "DisplayStep.h"

#include <PictureBox.h>

QImage imageOf(const tessagrab::Picture& picture)
{
    if (picture.isNull())
        return QImage();
    auto* keeper = new tessagrab::Picture(picture);
    // The picture's own pixels, not a copy. Qt's RGB32 ignores the top byte
    // only where it draws onto a target without alpha: the picture area
    // takes care of the others.
    const QImage::Format format =
        picture.format() == tessagrab::PixelFormat::XRGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    return QImage(
        reinterpret_cast<const uchar*>(picture.pixels()), picture.width(), picture.height(),
        picture.stride(), format,
        [](void* kept) { delete static_cast<tessagrab::Picture*>(kept); }, keeper);
}

void displayPicture(PictureBox& area, const tessagrab::Variant& result)
{
    if (result.isEmpty())
        return;
    const tessagrab::Picture& picture = result.toPicture();
    if (picture.isNull())
        return;
    area.setPicture(imageOf(picture));
}
