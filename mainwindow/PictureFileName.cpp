/*
 * Turns a save time into a proposed file name, and the user's chosen name into the path and format
 * to write, both by way of suffixOf().
 */
#include "PictureFileName.h"

QString suffixOf(PictureFormat format)
{
    return format == PictureFormat::Bmp ? QStringLiteral("bmp") : QStringLiteral("png");
}

QString proposedPictureName(const QDateTime& when, PictureFormat format)
{
    return QStringLiteral("tessagrab-%1.%2").arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")), suffixOf(format));
}

PictureFile pictureFileFor(const QString& chosen, PictureFormat filterFormat)
{
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Bmp})
        if (chosen.endsWith(QLatin1Char('.') + suffixOf(format), Qt::CaseInsensitive))
            return {chosen, format};
    // With the BMP filter, "shot.jpg" becomes "shot.jpg.bmp".
    return {chosen + QLatin1Char('.') + suffixOf(filterFormat), filterFormat};
}
