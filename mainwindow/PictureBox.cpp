#include "PictureBox.h"

#include <QAction>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Whether `painter` draws into pixels that keep alpha: then Qt copies the
// pad byte of a Format_RGB32 image into the alpha, and a screen capture's
// pad byte is left undefined by the server. Anything but an image (a
// printer, a picture recorder) counts as keeping alpha too.
bool targetKeepsAlpha(QPainter& painter)
{
    const QPaintDevice* target = painter.paintEngine()->paintDevice();
    return target == nullptr || target->devType() != QInternal::Image ||
           static_cast<const QImage*>(target)->hasAlphaChannel();
}

} // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    // Qt shows the widget's actions as its context menu, for the mouse and
    // for the keyboard alike.
    savePictureAction = new QAction(QStringLiteral("&Save Picture As..."), this);
    savePictureAction->setObjectName(QStringLiteral("savePictureAction"));
    copyPictureAction = new QAction(QStringLiteral("&Copy"), this);
    copyPictureAction->setObjectName(QStringLiteral("copyPictureAction"));
    for (QAction* action : {savePictureAction, copyPictureAction}) {
        action->setEnabled(false);
        addAction(action);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void PictureBox::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    for (QAction* action : {savePictureAction, copyPictureAction})
        action->setEnabled(!picture_.isNull());
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    const QRectF inside = contentsRect();
    // One picture pixel on one screen pixel: on a scaled screen the picture
    // covers its size divided by the scale in the widget's own units. The
    // image keeps its own pixels (no copy with a changed pixel ratio), and
    // only the part that fits is drawn: the rest is cut off at the edges.
    const qreal scale = devicePixelRatioF();
    const QSizeF shown = inside.size().boundedTo(QSizeF(picture_.size()) / scale);
    const QRectF source(QPointF(0, 0), shown * scale);
    if (picture_.format() != QImage::Format_RGB32 || !targetKeepsAlpha(painter)) {
        painter.drawImage(QRectF(inside.topLeft(), shown), picture_, source);
        return;
    }
    // The part that shows, over the picture's own pixels, converted with
    // alpha set: a copy of what fits in the area, not of the whole picture.
    const QRect part = source.toAlignedRect() & picture_.rect();
    if (part.isEmpty())
        return;
    const QImage view(picture_.constScanLine(part.top()) + part.left() * 4, part.width(), part.height(),
                      picture_.bytesPerLine(), QImage::Format_RGB32);
    painter.drawImage(QRectF(inside.topLeft(), QSizeF(part.size()) / scale),
                      view.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}
