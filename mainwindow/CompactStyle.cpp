/*
 * Fixes toolbar margins and the check box square, leaving other metrics to the proxied style.
 */
#include "CompactStyle.h"

CompactStyle::CompactStyle(QObject* owner)
{
    setParent(owner);
}

int CompactStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ToolBarFrameWidth:
        return 0;
    case PM_ToolBarItemMargin:
        // One pixel each side: 54 + 2 = 56.
        return 1;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 13;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
