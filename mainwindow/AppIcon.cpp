#include "AppIcon.h"

#include <QPixmap>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace {

// The sizes of the hicolor theme that the build renders into the resources.
constexpr std::array<int, 6> drawnSizes{16, 32, 48, 64, 128, 256};

} // namespace

std::span<const int> appIconSizes()
{
    return drawnSizes;
}

QImage appIconImage(int size)
{
    // The drawings sit in a resource object of a static library, which the
    // linker keeps only when something refers to it.
    Q_INIT_RESOURCE(appicon);
    if (std::find(drawnSizes.begin(), drawnSizes.end(), size) == drawnSizes.end())
        throw std::invalid_argument("the icon has no drawing at " + std::to_string(size) + " pixels");
    const QString name = QStringLiteral(":/icons/%1x%1/apps/tessagrab.png").arg(size);
    QImage image(name);
    if (image.isNull())
        throw std::runtime_error("the icon resource " + name.toStdString() + " is missing");
    return image.convertToFormat(QImage::Format_ARGB32);
}

QIcon appIcon()
{
    QIcon icon;
    for (const int size : drawnSizes)
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}
