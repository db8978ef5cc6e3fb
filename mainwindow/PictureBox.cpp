#include "PictureBox.h"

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
}

void PictureBox::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    const QRect inside = contentsRect();
    // Only the part that fits: the rest is cut off at the edges.
    const QRect shown = QRect(QPoint(0, 0), inside.size()) & picture_.rect();
    if (shown.isEmpty())
        return;
    if (picture_.format() != QImage::Format_RGB32 || !targetKeepsAlpha(painter)) {
        painter.drawImage(inside.topLeft(), picture_, shown);
        return;
    }
    // The part that shows, over the picture's own pixels, converted with
    // alpha set: a copy of what fits in the area, not of the whole picture.
    const QImage part(picture_.constScanLine(shown.top()) + shown.left() * 4, shown.width(), shown.height(),
                      picture_.bytesPerLine(), QImage::Format_RGB32);
    painter.drawImage(inside.topLeft(), part.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}
