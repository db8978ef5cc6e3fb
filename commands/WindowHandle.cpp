/*
 * Converts a widget's window id to the component's handle type, checking the range first because
 * the cast would silently drop high bits.
 */
#include "WindowHandle.h"

#include <QWidget>

#include <limits>
#include <stdexcept>

tessagrab::WindowHandle windowHandleOf(QWidget& widget)
{
    const WId id = widget.winId();
    if (id > std::numeric_limits<tessagrab::WindowHandle>::max())
        throw std::overflow_error("the window handle does not fit in 32 bits");
    return static_cast<tessagrab::WindowHandle>(id);
}
