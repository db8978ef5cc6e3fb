#include "PictureBox.h"

#include <QPainter>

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
    const QRectF inside = contentsRect();
    // One picture pixel on one screen pixel: on a scaled screen the picture
    // covers its size divided by the scale in the widget's own units. The
    // image keeps its own pixels (no copy with a changed pixel ratio), and
    // only the part that fits is drawn: the rest is cut off at the edges.
    const qreal scale = devicePixelRatioF();
    const QSizeF shown = inside.size().boundedTo(QSizeF(picture_.size()) / scale);
    painter.drawImage(QRectF(inside.topLeft(), shown), picture_, QRectF(QPointF(0, 0), shown * scale));
}
