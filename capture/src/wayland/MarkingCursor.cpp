/*
 * Loads one crosshair image in the constructor and commits it to a surface of its own, so that
 * show() only has to hand that surface to the pointer. If the theme or the cursor is not found,
 * the surface stays null and show() does nothing.
 */
#include "wayland/MarkingCursor.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdlib>
#include <string>

namespace tessagrab {

namespace {

// Unset, non-numeric, zero and negative sizes all end at 24, since atoi gives 0 for text that is
// no number.
int themeSize()
{
    const char* size = std::getenv("XCURSOR_SIZE");
    const int value = size ? std::atoi(size) : 0;
    return value > 0 ? value : 24;
}

} // namespace

void MarkingCursor::ThemeFree::operator()(wl_cursor_theme* theme) const
{
    wl_cursor_theme_destroy(theme);
}

MarkingCursor::MarkingCursor(wl_compositor* compositor, wl_shm* shm, int scale)
    : surface_(nullptr, wl_surface_destroy)
{
    const char* name = std::getenv("XCURSOR_THEME");
    // An empty name counts as unset. A size of 24 at scale 2 asks for 48-pixel images.
    theme_.reset(wl_cursor_theme_load(name && *name ? name : nullptr, themeSize() * scale, shm));
    if (!theme_)
        return;
    wl_cursor* cursor = wl_cursor_theme_get_cursor(theme_.get(), "crosshair");
    if (!cursor)
        cursor = wl_cursor_theme_get_cursor(theme_.get(), "cross");
    if (!cursor || cursor->image_count == 0)
        return;
    // Only the first image is used, so an animated cursor stands still.
    wl_cursor_image* image = cursor->images[0];
    // A buffer of a scale must be a whole number of surface pixels.
    if (image->width % scale != 0 || image->height % scale != 0)
        scale = 1;
    surface_.reset(wl_compositor_create_surface(compositor));
    wl_surface_set_buffer_scale(surface_.get(), scale);
    wl_surface_attach(surface_.get(), wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, static_cast<std::int32_t>(image->width),
                             static_cast<std::int32_t>(image->height));
    wl_surface_commit(surface_.get());
    // The image gives its hotspot in buffer pixels: 24 at scale 2 becomes 12.
    hotspotX_ = static_cast<int>(image->hotspot_x) / scale;
    hotspotY_ = static_cast<int>(image->hotspot_y) / scale;
}

MarkingCursor::~MarkingCursor()
{
    // The surface before the theme's buffer under it.
    surface_.reset();
    theme_.reset();
}

void MarkingCursor::show(wl_pointer* pointer, std::uint32_t serial) const
{
    if (surface_)
        wl_pointer_set_cursor(pointer, serial, surface_.get(), hotspotX_, hotspotY_);
}

} // namespace tessagrab
