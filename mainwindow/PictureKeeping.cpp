#include "PictureKeeping.h"

#include "PictureFileName.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QStandardPaths>

#include <array>

namespace {

struct Filter {
    PictureFormat format;
    const char* name;
};
constexpr std::array<Filter, 2> filters{{
    {PictureFormat::Png, "PNG image (*.png)"},
    {PictureFormat::Bmp, "BMP image (*.bmp)"},
}};

PictureFormat formatOfFilter(const QString& name)
{
    for (const Filter& filter : filters)
        if (name == QLatin1String(filter.name))
            return filter.format;
    return PictureFormat::Png;
}

QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

} // namespace

void savePictureAs(QWidget& parent, const QImage& picture)
{
    QFileDialog dialog(&parent, QStringLiteral("Save Picture As"), picturesFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList names;
    for (const Filter& filter : filters)
        names << QString::fromLatin1(filter.name);
    dialog.setNameFilters(names);
    // The dialog adds the filter's suffix to a bare name before it asks
    // about replacing a file, so the question is about the file written.
    dialog.setDefaultSuffix(suffixOf(PictureFormat::Png));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOf(formatOfFilter(filter))); });
    dialog.selectFile(proposedPictureName(QDateTime::currentDateTime()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;

    const PictureFile file = pictureFileFor(dialog.selectedFiles().front(), formatOfFilter(dialog.selectedNameFilter()));
    writePictureOrSayWhy(parent, picture, file);
}

bool writePictureOrSayWhy(QWidget& parent, const QImage& picture, const PictureFile& file)
{
    QImageWriter writer(file.path, file.format == PictureFormat::Bmp ? "BMP" : "PNG");
    if (writer.write(picture))
        return true;
    // A folder the user may not write to is no reason to end the program and
    // lose the picture: say why, and let them choose another place.
    QMessageBox::warning(&parent, QStringLiteral("Save Picture As"),
                         QStringLiteral("Cannot save the picture as %1:\n%2")
                             .arg(QDir::toNativeSeparators(file.path), writer.errorString()));
    return false;
}

void copyPicture(const QImage& picture)
{
    QGuiApplication::clipboard()->setImage(picture);
}
