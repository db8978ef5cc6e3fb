#pragma once

#include <cstdint>
#include <string>

#include "marking/LabelText.h"

#include <xcb/xcb.h>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tessagrab {

// Text on the marking overlay: one line in a dark box, drawn antialiased by
// pango through cairo on a pixmap of the screen's visual, at the screen's
// scale (the font's points at the desktop's dots per inch).
//
// Where cairo cannot draw on the pixmap there is no text: the marking works
// without it (available() is false and boxes are empty).
class OverlayText {
public:
    using Box = LabelText::Box;

    // On `pixmap` (width x height, the root's depth and visual); `dpi` as
    // screenDpi gives it; `points` the font's size.
    OverlayText(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_pixmap_t pixmap, int width,
                int height, double dpi, double points);
    ~OverlayText();
    OverlayText(const OverlayText&) = delete;
    OverlayText& operator=(const OverlayText&) = delete;

    bool available() const { return cairo_ != nullptr; }

    // The size of the box that draw() fills for `text`.
    Box measure(const std::string& text) const;
    // Draws `text` in its box, the box's top-left corner at (x, y).
    void draw(const std::string& text, std::int64_t x, std::int64_t y);
    // Sends what was drawn, before the pixmap is copied on.
    void flush();

private:
    LabelText label_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
};

} // namespace tessagrab
