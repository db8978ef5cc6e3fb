/*
 * Wraps an X pixmap in a cairo surface and context, through which label_ paints its text. The
 * constructor stops at the first step that fails and leaves cairo_ null; measure() then gives an
 * empty box and draw() does nothing. After drawing, flush() has to run before X requests that read
 * the pixmap.
 */
#include "marking/OverlayText.h"

#include <cairo-xcb.h>

namespace tessagrab {

namespace {

// Cairo takes the visual's structure, while the screen holds only the root visual's id, so the id
// is searched for through the depths.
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
    : label_(points, dpi / LabelText::referenceDpi)
{
    xcb_visualtype_t* visual = visualOf(screen);
    if (!visual)
        return;
    // Cairo reports failure through an error surface, not a null pointer, so the status is checked
    // before a context is made.
    surface_ = cairo_xcb_surface_create(connection, pixmap, visual, width, height);
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS)
        cairo_ = cairo_create(surface_);
}

OverlayText::~OverlayText()
{
    if (cairo_)
        cairo_destroy(cairo_);
    if (surface_) {
        // cairo keeps a device per connection; finished here, it lets go of
        // the connection, which outlives this overlay.
        cairo_surface_finish(surface_);
        // The device is borrowed from the surface, so it must be fetched before the surface is
        // destroyed.
        cairo_device_finish(cairo_surface_get_device(surface_));
        cairo_surface_destroy(surface_);
    }
}

OverlayText::Box OverlayText::measure(const std::string& text) const
{
    return cairo_ ? label_.measure(text) : Box{};
}

void OverlayText::draw(const std::string& text, std::int64_t x, std::int64_t y)
{
    if (cairo_)
        label_.draw(cairo_, text, x, y);
}

void OverlayText::flush()
{
    if (surface_)
        cairo_surface_flush(surface_);
}

} // namespace tessagrab
