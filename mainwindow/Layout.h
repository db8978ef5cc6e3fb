#pragma once

#include <QRect>
#include <QSize>

#include <array>

// Where everything in the main window stands, in twips (1/1440 inch), as the
// window's layout tables give it, and the one conversion to pixels.
namespace layout {

inline constexpr int twipsPerPixel = 15;

// Twips to whole pixels, to the nearest pixel.
constexpr int pixels(double twips)
{
    const double exact = twips / twipsPerPixel;
    return static_cast<int>(exact < 0 ? exact - 0.5 : exact + 0.5);
}

constexpr double twips(int pixels)
{
    return static_cast<double>(pixels) * twipsPerPixel;
}

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

struct TwipsSize {
    int width;
    int height;
};

inline QRect toPixels(TwipsRect r)
{
    return QRect(pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height));
}

inline QSize toPixels(TwipsSize s)
{
    return QSize(pixels(s.width), pixels(s.height));
}

// frmMain's smallest outer size, frame, title bar and menu bar included; it
// holds at every size but the minimised one.
inline constexpr TwipsSize minimumOuterSize{6500, 3000};

// frmMain: the area under the menu bar.
inline constexpr TwipsSize clientArea{12630, 7950};

// Relative to frmMain's client area.
inline constexpr TwipsRect toolbar1{0, 0, 12630, 840};
inline constexpr TwipsRect picture1{0, 840, 12630, 7095};

// The toolbar's one button, image above caption and the arrow beside them
// (its height counts; its width follows the caption).
inline constexpr TwipsSize captureButton{1275, 810};

// Relative to Toolbar1. Its lowest 135 twips lie below the toolbar's edge.
inline constexpr TwipsRect frame1{1800, 120, 9375, 855};

// Relative to Picture1's inside.
inline constexpr TwipsRect label2{8520, 5640, 2535, 375};

// The options panel, relative to Frame1.
inline constexpr std::array<TwipsRect, 5> label1{{
    {0, 0, 1455, 255},      // "Delay in ms"
    {0, 360, 1455, 255},    // "Play Sound"
    {3120, 0, 3015, 255},   // "Capture only Client Area of a Window"
    {3120, 240, 2775, 255}, // "Capture with Mouse Pointer"
    {3120, 480, 2775, 255}, // "Copy to Clipboard"
}};
inline constexpr TwipsRect text1{1560, 0, 1215, 285};
inline constexpr TwipsRect check1{1560, 360, 255, 195};
inline constexpr TwipsRect check2{6120, 0, 255, 195};
inline constexpr TwipsRect check3{6120, 240, 255, 195};
inline constexpr TwipsRect check4{6120, 480, 255, 195};

} // namespace layout
