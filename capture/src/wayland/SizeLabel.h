#pragma once

#include <cstdint>
#include <string>

namespace tessagrab {

// Draws the marking's size text ("200 x 150") into 32-bit pixels, in a small
// bitmap font of the few glyphs it needs, white on a dark box. There is no
// font server on Wayland, and the library draws its own pixels there.
class SizeLabel {
public:
    // Pixels of one font pixel, and the box's margin around the text.
    explicit SizeLabel(int scale) : scale_(scale) {}

    int width(const std::string& text) const;
    int height() const;
    // Draws at (left, top) into `pixels` of `width` x `height`, cut to them.
    void draw(const std::string& text, int left, int top, std::uint32_t* pixels, int width, int height,
              int stridePixels) const;

private:
    int scale_;
};

} // namespace tessagrab
