#pragma once

#include <tessagrab/CaptureComponent.h>

class QWidget;

// The handle of the widget's own window, as CaptureWindow takes it: its
// native X window id as a 32-bit integer. Asking makes the widget native (and,
// with Qt::AA_DontCreateNativeWidgetSiblings, only it). Throws
// std::overflow_error for an id that does not fit in 32 bits.
tessagrab::WindowHandle windowHandleOf(QWidget& widget);
