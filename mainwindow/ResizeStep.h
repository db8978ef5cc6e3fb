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
    // The largest outer size that the window's screen holds: its work area.
    virtual TwipsSize screenSize() const = 0;
};

// The resize step of the main window, run on every resize event: holds the
// outer size at `minimum` (width first, then height, strict comparisons)
// except while minimised, and stretches the picture area to the outer
// height, so that it always reaches the window's bottom edge.
//
// On a screen smaller than the minimum, the minimum is what the screen holds:
// asking for more, maximised, would only start a tug of war with the window
// manager, and a normal window would stand off the screen.
void runResizeStep(ResizableWindow& window, TwipsSize minimum);

} // namespace tessagrab
