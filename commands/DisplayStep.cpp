#include "DisplayStep.h"

#include <PictureBox.h>

#include <tessagrab/QtPicture.h>

QImage imageOf(const tessagrab::Picture& picture)
{
    // The picture's own pixels, not a copy; the picture area draws the
    // undefined pad byte of an XRGB32 picture right on every target.
    return tessagrab::toQImage(picture);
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
