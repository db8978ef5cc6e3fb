#include "CaptionLabel.h"

#include <QAbstractButton>
#include <QMouseEvent>

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void CaptionLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// A click is a press and a release of the left button both on the caption,
// as for a button: letting go elsewhere takes it back.
void CaptionLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    QWidget* control = buddy();
    if (!clicked || !control || !control->isEnabled())
        return;
    control->setFocus(Qt::MouseFocusReason);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->click();
}
