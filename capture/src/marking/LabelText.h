#pragma once

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace tessagrab {

// The marking overlay's text, on X11 and on Wayland alike: one line in a
// dark box, drawn antialiased by pango through cairo, `scale` device pixels
// to the layout pixel (the desktop's dots per inch over 96, or the output's
// scale).
class LabelText {
public:
    struct Box {
        int width = 0;
        int height = 0;
    };

    // Points are at this many dots per inch when the scale is 1.
    static constexpr double referenceDpi = 96;

    LabelText(double points, double scale);
    ~LabelText();
    LabelText(const LabelText&) = delete;
    LabelText& operator=(const LabelText&) = delete;

    // The size of the box that draw() fills for `text`, in device pixels.
    Box measure(const std::string& text) const;
    // Draws `text` in its box, the box's top-left corner at (x, y).
    void draw(cairo_t* cairo, const std::string& text, std::int64_t x, std::int64_t y) const;
    // The same into `pixels` of `width` x `height` (rows `stride` bytes apart), cut to them.
    void draw(const std::string& text, std::int64_t x, std::int64_t y, std::uint32_t* pixels, int width, int height,
              int stride) const;

private:
    int padding() const;

    double scale_;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

} // namespace tessagrab
