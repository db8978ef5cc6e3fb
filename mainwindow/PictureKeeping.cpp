#include "PictureKeeping.h"

#include "PictureFileName.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>

#include <array>
#include <stdexcept>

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
    if (!picture.save(file.path, file.format == PictureFormat::Bmp ? "BMP" : "PNG"))
        throw std::runtime_error("cannot write the picture to " + file.path.toStdString());
}

void copyPicture(const QImage& picture)
{
    QGuiApplication::clipboard()->setImage(picture);
}
