/*
 * Lays out a line of text with pango and paints it, white on a dark box, through cairo. One
 * layout, made in the constructor, serves measuring and drawing alike, so even the const methods
 * change its text, and one object must not be used by two threads at once. The overload for raw
 * pixels wraps them in a cairo surface and hands over to the other.
 */
#include "marking/LabelText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace tessagrab {

LabelText::LabelText(double points, double scale) : scale_(scale)
{
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // The scale enters through the resolution, not the font size: 10 points at scale 2 are laid
    // out at 192 dpi, about 26.7 pixels to the em.
    pango_cairo_context_set_resolution(context_, referenceDpi * scale);
    layout_ = pango_layout_new(context_);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    // Pango counts font sizes in 1/PANGO_SCALE of a point, so fractions of a point survive the
    // rounding.
    pango_font_description_set_size(font, static_cast<int>(std::lround(points * PANGO_SCALE)));
    pango_layout_set_font_description(layout_, font);
    // The layout keeps its own copy of the description, so this one can go.
    pango_font_description_free(font);
}

LabelText::~LabelText()
{
    g_object_unref(layout_);
    g_object_unref(context_);
}

int LabelText::padding() const
{
    return static_cast<int>(std::lround(4 * scale_));
}

LabelText::Box LabelText::measure(const std::string& text) const
{
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout_, &width, &height);
    // Full padding on the left and right, half of it above and below: at scale 1, text of 100 x 16
    // gets a box of 108 x 20.
    return {width + 2 * padding(), height + padding()};
}

void LabelText::draw(cairo_t* cairo, const std::string& text, std::int64_t x, std::int64_t y) const
{
    // Needed for more than the size: measure() also puts `text` into the layout that is shown
    // below.
    const Box box = measure(text);
    cairo_set_source_rgb(cairo, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    cairo_rectangle(cairo, static_cast<double>(x), static_cast<double>(y), box.width, box.height);
    cairo_fill(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_move_to(cairo, static_cast<double>(x + padding()), static_cast<double>(y) + padding() / 2.0);
    // Adapts the layout to this cairo context's transformation and font options before it is
    // shown.
    pango_cairo_update_layout(cairo, layout_);
    pango_cairo_show_layout(cairo, layout_);
}

void LabelText::draw(const std::string& text, std::int64_t x, std::int64_t y, std::uint32_t* pixels, int width,
                     int height, int stride) const
{
    // The surface borrows `pixels` without copying, so they must outlive it. If cairo rejects the
    // size or stride, the surface is in an error state and drawing on it does nothing.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    cairo_t* cairo = cairo_create(surface);
    draw(cairo, text, x, y);
    cairo_destroy(cairo);
    // Completes any pending drawing, so that the caller finds the text in `pixels`.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

} // namespace tessagrab
