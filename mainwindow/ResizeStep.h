#pragma once

namespace tessagrab {

// A width and height in twips, as the window reports them: single precision.
struct TwipsSize {
    float width = 0;
    float height = 0;
};

// What the resize step reads and sets on the main window. Sizes are in
// twips; outer sizes include the frame, the title bar and the menu bar.
class ResizableWindow {
public:
    enum class State { Normal, Minimised, Maximised };

    virtual ~ResizableWindow() = default;

    virtual State windowState() const = 0;
    virtual float outerWidth() const = 0;
    virtual float outerHeight() const = 0;
    // Setting a size may run the resize step again, nested, before it returns.
    virtual void setOuterWidth(float twips) = 0;
    virtual void setOuterHeight(float twips) = 0;
    virtual void setPictureHeight(float twips) = 0;
    // The outer size that a maximised window can have on its screen.
    virtual TwipsSize maximisedSize() const = 0;
};

// The resize step of the main window, run on every resize event: holds the
// outer size at `minimum` (width first, then height, strict comparisons)
// except while minimised, and stretches the picture area to the outer
// height, so that it always reaches the window's bottom edge.
//
// A maximised window on a screen smaller than the minimum keeps the size the
// window manager gave it: asking a maximised window for more than its screen
// holds would only start a tug of war with the window manager.
void runResizeStep(ResizableWindow& window, TwipsSize minimum);

} // namespace tessagrab
