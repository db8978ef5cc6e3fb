#include "DisplayStep.h"

#include <PictureBox.h>

QImage imageOf(const tessagrab::Picture& picture)
{
    if (picture.isNull())
        return QImage();
    auto* keeper = new tessagrab::Picture(picture);
    // Screen captures are opaque, so the alpha byte need not be looked at.
    return QImage(
        reinterpret_cast<const uchar*>(picture.pixels()), picture.width(), picture.height(),
        picture.stride(), QImage::Format_RGB32,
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
