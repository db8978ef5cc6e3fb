#pragma once

#include <QProxyStyle>

// The desktop's style with the room that the toolbar's twips layout leaves:
// a toolbar that holds its 54-pixel button in 56 pixels, and check boxes
// whose square fits their 13 pixels of height.
class CompactStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit CompactStyle(QObject* owner);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
