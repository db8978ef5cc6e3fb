#include "ResizeStep.h"

#include <algorithm>

namespace tessagrab {

void runResizeStep(ResizableWindow& window, TwipsSize minimum)
{
    if (window.windowState() != ResizableWindow::State::Minimised) {
        const TwipsSize screen = window.screenSize();
        minimum = {std::min(minimum.width, screen.width), std::min(minimum.height, screen.height)};
        // Each size is read afresh: a nested run may already have changed it.
        if (window.outerWidth() < minimum.width)
            window.setOuterWidth(minimum.width);
        if (window.outerHeight() < minimum.height)
            window.setOuterHeight(minimum.height);
    }
    window.setPictureHeight(window.outerHeight());
}

} // namespace tessagrab
