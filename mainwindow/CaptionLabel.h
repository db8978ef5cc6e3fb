#pragma once

#include <QLabel>

// A caption beside a control, which is its buddy (setBuddy): its access
// key, if its text has one, and a click on it act on the control. A check
// box is toggled and takes the focus; any other control takes the focus.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    CaptionLabel(const QString& text, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
