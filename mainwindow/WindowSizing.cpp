#include "WindowSizing.h"

#include "Layout.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tessagrab {

namespace {

int toPixels(float twips)
{
    return layout::pixels(twips);
}

// The window reports its sizes in single precision, as the step reads them.
float toTwips(int pixels)
{
    return static_cast<float>(layout::twips(pixels));
}

} // namespace

WindowSizing::WindowSizing(QWidget& window, QWidget& picture, TwipsSize minimum)
    : window_(window), picture_(picture), minimum_(minimum)
{
}

void WindowSizing::resizeStep()
{
    runResizeStep(*this, minimum_);
}

void WindowSizing::updateSizeHint()
{
    const QSize frame = window_.frameGeometry().size() - window_.geometry().size();
    const TwipsSize screen = screenSize();
    window_.setMinimumSize(toPixels(std::min(minimum_.width, screen.width)) - frame.width(),
                           toPixels(std::min(minimum_.height, screen.height)) - frame.height());
}

ResizableWindow::State WindowSizing::windowState() const
{
    if (window_.isMinimized())
        return State::Minimised;
    if (window_.isMaximized() || window_.isFullScreen())
        return State::Maximised;
    return State::Normal;
}

float WindowSizing::outerWidth() const
{
    return toTwips(window_.frameGeometry().width());
}

float WindowSizing::outerHeight() const
{
    return toTwips(window_.frameGeometry().height());
}

// Qt sends the resize event of a visible window before resize() returns, so
// the step runs nested as the rule expects; a size the window already has
// raises none.
void WindowSizing::setOuterWidth(float twips)
{
    const int frame = window_.frameGeometry().width() - window_.width();
    window_.resize(toPixels(twips) - frame, window_.height());
}

void WindowSizing::setOuterHeight(float twips)
{
    const int frame = window_.frameGeometry().height() - window_.height();
    window_.resize(window_.width(), toPixels(twips) - frame);
}

void WindowSizing::setPictureHeight(float twips)
{
    picture_.resize(picture_.width(), toPixels(twips));
}

TwipsSize WindowSizing::screenSize() const
{
    const QScreen* screen = window_.screen();
    if (!screen)
        return {minimum_.width, minimum_.height};
    const QSize work = screen->availableGeometry().size();
    return {toTwips(work.width()), toTwips(work.height())};
}

} // namespace tessagrab
