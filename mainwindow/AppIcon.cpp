#include "AppIcon.h"

#include <QPixmap>

namespace {

// k black, b navy (the title bar), w white, g silver, d grey, c cyan, y yellow.
const char* const iconXpm[] = {
    "16 16 8 1",
    "  c None",
    "k c #000000",
    "b c #000080",
    "w c #FFFFFF",
    "g c #C0C0C0",
    "d c #808080",
    "c c #00FFFF",
    "y c #FFFF00",
    "kkkkkkkkkkkkk   ",
    "kbbbbbbbbbbbk   ",
    "kbbbbbbbbbbbk   ",
    "kwwwwwwwwwwwk   ",
    "kwwwwkkkkwwwk   ",
    "kwwwwkddkwwwk   ",
    "kwwkkkkkkkkkkkkk",
    "kwwkgggggggggggk",
    "kwwkggggkkkgyygk",
    "kwwkgggkdcdkgggk",
    "kwwkggkdcwcdkggk",
    "kwwkggkdccddkggk",
    "kkkkgggkdddkgggk",
    "   kggggkkkggggk",
    "   kgggggggggggk",
    "   kkkkkkkkkkkkk",
};

} // namespace

QImage appIconImage()
{
    return QImage(iconXpm).convertToFormat(QImage::Format_ARGB32);
}

QImage appIconImage32()
{
    return appIconImage().scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(appIconImage()));
    icon.addPixmap(QPixmap::fromImage(appIconImage32()));
    return icon;
}
