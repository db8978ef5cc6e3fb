/*
 * Paints a line of text as a filled box, deciding for each box pixel whether it falls on a set bit
 * of a glyph. Screen pixels are divided by the scale to reach font pixels, then split into a
 * character index and a column within it. The two size methods give the same box that drawing
 * fills, so callers can place it beforehand.
 */
#include "wayland/SizeLabel.h"

#include <array>

namespace tessagrab {

namespace {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;
constexpr int margin = 2;  // font pixels around the text

// Rows of five bits, the leftmost column in the highest bit.
using Glyph = std::array<std::uint8_t, glyphHeight>;
constexpr std::array<Glyph, 10> digits{{
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, // 0
    {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}, // 1
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, // 2
    {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}, // 3
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, // 4
    {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}, // 5
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, // 6
    {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, // 8
    {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}, // 9
}};
constexpr Glyph times{0x00, 0x00, 0x11, 0x0a, 0x04, 0x0a, 0x11};
constexpr Glyph blank{};

const Glyph& glyphOf(char c)
{
    if (c >= '0' && c <= '9')
        return digits[static_cast<std::size_t>(c - '0')];
    if (c == 'x')
        return times;
    // Any other character, a space included, takes up a full cell showing just the box colour.
    return blank;
}

constexpr std::uint32_t textColour = 0xffffffffu;
constexpr std::uint32_t boxColour = 0xff202020u;

} // namespace

int SizeLabel::width(const std::string& text) const
{
    // Each character takes five columns and a gap of one, with no gap after the last. "200 x 150"
    // has 9 characters: 9 * 6 - 1 + 4 = 57 font pixels, or 114 pixels at scale 2.
    return (static_cast<int>(text.size()) * (glyphWidth + 1) - 1 + 2 * margin) * scale_;
}

int SizeLabel::height() const
{
    return (glyphHeight + 2 * margin) * scale_;
}

void SizeLabel::draw(const std::string& text, int left, int top, std::uint32_t* pixels, int width, int height,
                     int stridePixels) const
{
    const int boxWidth = this->width(text);
    const int boxHeight = this->height();
    for (int y = 0; y < boxHeight; ++y) {
        const int row = top + y;
        if (row < 0 || row >= height)
            continue;
        const int fontY = y / scale_ - margin;
        for (int x = 0; x < boxWidth; ++x) {
            const int column = left + x;
            if (column < 0 || column >= width)
                continue;
            const int fontX = x / scale_ - margin;
            bool on = false;
            // The margin gives negative coordinates, which must be ruled out before dividing: -1 /
            // 6 is 0 and would pick the first character.
            if (fontY >= 0 && fontY < glyphHeight && fontX >= 0) {
                const auto index = static_cast<std::size_t>(fontX / (glyphWidth + 1));
                const int inGlyph = fontX % (glyphWidth + 1);
                // Column 5 of a cell is the gap. Font column 13 is character 2, column 1, read by
                // shifting its row right by 3.
                if (index < text.size() && inGlyph < glyphWidth)
                    on = (glyphOf(text[index])[static_cast<std::size_t>(fontY)] >> (glyphWidth - 1 - inGlyph)) & 1;
            }
            pixels[static_cast<std::ptrdiff_t>(row) * stridePixels + column] = on ? textColour : boxColour;
        }
    }
}

} // namespace tessagrab
