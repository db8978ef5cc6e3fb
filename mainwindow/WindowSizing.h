#pragma once

#include "ResizeStep.h"

class QWidget;

namespace tessagrab {

// The resize step on a Qt top-level window and its picture area, with the
// smallest outer size also given to the window manager as a size hint.
//
// The hint (the client size that the minimum leaves once the frame margins
// are known) lets a window manager stop a drag at the minimum; the resize
// step is the rule for those that ignore hints, and for sizes set by code.
class WindowSizing : public ResizableWindow {
public:
    WindowSizing(QWidget& window, QWidget& picture, TwipsSize minimum);

    // Runs the resize step; for the window's resize events.
    void resizeStep();
    // Sets the minimum client size from the frame margins as they are now,
    // no larger than the screen's work area.
    // The window manager's frame arrives a few ms after the first show, so
    // this is worth calling on every move and resize.
    void updateSizeHint();

    State windowState() const override;
    float outerWidth() const override;
    float outerHeight() const override;
    void setOuterWidth(float twips) override;
    void setOuterHeight(float twips) override;
    void setPictureHeight(float twips) override;
    TwipsSize screenSize() const override;

private:
    QWidget& window_;
    QWidget& picture_;
    TwipsSize minimum_;
};

} // namespace tessagrab
