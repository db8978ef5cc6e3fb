#pragma once

#include <tessagrab/Picture.h>

#include <memory>

namespace tessagrab {

class Capturer;
class ClipboardService;

// Puts pictures on the clipboard of the capturer's session (image/png and
// image/bmp), served from a thread of its own for as long as it lives. When
// it goes, a clipboard manager, if one runs, is asked to keep the content
// (a bounded wait), so the picture stays pasteable after the program ends.
class ClipboardOffer {
public:
    // Throws CaptureError("clipboard", ...) when the session cannot be reached.
    explicit ClipboardOffer(const Capturer& capturer);
    ~ClipboardOffer();
    ClipboardOffer(ClipboardOffer&&) noexcept;
    ClipboardOffer& operator=(ClipboardOffer&&) noexcept;

    // Makes `picture` the clipboard's content; returns at once.
    void put(Picture picture);

private:
    std::unique_ptr<ClipboardService> service_;
};

} // namespace tessagrab
