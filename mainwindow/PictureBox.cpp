#include "PictureBox.h"

#include <QAction>
#include <QPainter>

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
    painter.drawImage(QRectF(inside.topLeft(), shown), picture_, QRectF(QPointF(0, 0), shown * scale));
}
