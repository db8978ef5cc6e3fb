#pragma once

#include <cstdint>
#include <string>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace tessagrab {

// Text on the Wayland marking overlay: one line in a dark box, drawn
// antialiased by pango through cairo straight into a buffer's 32-bit pixels,
// `scale` buffer pixels to the layout pixel.
class BufferText {
public:
    struct Box {
        int width = 0;
        int height = 0;
    };

    BufferText(double points, double scale);
    ~BufferText();
    BufferText(const BufferText&) = delete;
    BufferText& operator=(const BufferText&) = delete;

    // The size of the box that draw() fills for `text`, in buffer pixels.
    Box measure(const std::string& text) const;
    // Draws `text` in its box, the box's top-left corner at (x, y), into
    // `pixels` of `width` x `height` (rows `stride` bytes apart), cut to them.
    void draw(const std::string& text, std::int64_t x, std::int64_t y, std::uint32_t* pixels, int width, int height,
              int stride) const;

private:
    int padding() const;

    double scale_;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
};

} // namespace tessagrab
