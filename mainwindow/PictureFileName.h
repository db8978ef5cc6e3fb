#pragma once

#include <QDateTime>
#include <QString>

// The file formats a picture is saved in, and the names it is saved under.
enum class PictureFormat { Png, Bmp };

// "png" or "bmp": the file name suffix, also the dialog's filter.
QString suffixOf(PictureFormat format);

// The name proposed for a picture saved at `when`:
// "tessagrab-2026-12-18-194705.png".
QString proposedPictureName(const QDateTime& when, PictureFormat format = PictureFormat::Png);

struct PictureFile {
    QString path;
    PictureFormat format;
    bool operator==(const PictureFile&) const = default;
};

// Where and how the name the user chose is saved: a name ending in .png or
// .bmp (in any case) says the format itself; any other name is saved in the
// format of the dialog's filter, with that suffix added.
PictureFile pictureFileFor(const QString& chosen, PictureFormat filterFormat);
