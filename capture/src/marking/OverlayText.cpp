#include "marking/OverlayText.h"

#include <cairo-xcb.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace tessagrab {

namespace {

constexpr double referenceDpi = 96;

xcb_visualtype_t* visualOf(const xcb_screen_t& screen)
{
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem; xcb_depth_next(&depth))
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
            if (visual.data->visual_id == screen.root_visual)
                return visual.data;
    return nullptr;
}

} // namespace

OverlayText::OverlayText(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_pixmap_t pixmap, int width,
                         int height, double dpi, double points)
    : scale_(dpi / referenceDpi)
{
    xcb_visualtype_t* visual = visualOf(screen);
    if (!visual)
        return;
    surface_ = cairo_xcb_surface_create(connection, pixmap, visual, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_ = cairo_create(surface_);
    layout_ = pango_cairo_create_layout(cairo_);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout_), dpi);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_size(font, static_cast<int>(std::lround(points * PANGO_SCALE)));
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
}

OverlayText::~OverlayText()
{
    if (layout_)
        g_object_unref(layout_);
    if (cairo_)
        cairo_destroy(cairo_);
    if (surface_) {
        // cairo keeps a device per connection; finished here, it lets go of
        // the connection, which outlives this overlay.
        cairo_surface_finish(surface_);
        cairo_device_finish(cairo_surface_get_device(surface_));
        cairo_surface_destroy(surface_);
    }
}

int OverlayText::padding() const
{
    return static_cast<int>(std::lround(4 * scale_));
}

OverlayText::Box OverlayText::measure(const std::string& text) const
{
    if (!layout_)
        return {};
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout_, &width, &height);
    return {width + 2 * padding(), height + padding()};
}

void OverlayText::draw(const std::string& text, std::int64_t x, std::int64_t y)
{
    if (!layout_)
        return;
    const Box box = measure(text);
    cairo_set_source_rgb(cairo_, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
    cairo_rectangle(cairo_, static_cast<double>(x), static_cast<double>(y), box.width, box.height);
    cairo_fill(cairo_);
    cairo_set_source_rgb(cairo_, 1, 1, 1);
    cairo_move_to(cairo_, static_cast<double>(x + padding()), static_cast<double>(y) + padding() / 2.0);
    pango_cairo_show_layout(cairo_, layout_);
}

void OverlayText::flush()
{
    if (surface_)
        cairo_surface_flush(surface_);
}

} // namespace tessagrab
