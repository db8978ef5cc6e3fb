#pragma once

#include <QWidget>

// The client area under the toolbar, in the application-workspace colour. It
// keeps its one bar, the picture area, at its top edge and its full width;
// the bar's height is whatever was last set, and what reaches past the
// bottom edge is cut off.
class Workspace : public QWidget {
    Q_OBJECT
public:
    explicit Workspace(QWidget* parent);

    void setTopBar(QWidget* bar);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* bar_ = nullptr;
};
