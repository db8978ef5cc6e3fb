#pragma once

#include <tessagrab/Export.h>

#include <tessagrab/Picture.h>

#include <functional>
#include <memory>

namespace tessagrab {

class Capturer;
class ClipboardService;

// Puts pictures on the clipboard of the capturer's session (image/png and
// image/bmp), served from a thread of its own for as long as it lives. When
// it goes, a clipboard manager, if one runs, is asked to keep the content
// (a bounded wait), so the picture stays pasteable after the program ends.
class TESSAGRAB_EXPORT ClipboardOffer {
public:
    // Throws CaptureError("clipboard", ...) when the session cannot be reached.
    explicit ClipboardOffer(const Capturer& capturer);
    ~ClipboardOffer();
    ClipboardOffer(ClipboardOffer&&) noexcept;
    ClipboardOffer& operator=(ClipboardOffer&&) noexcept;

    // Makes `picture` the clipboard's content; returns at once.
    void put(Picture picture);

    // For a caller about to capture into the memory of the picture it put
    // last (CaptureOptions::reuse): lets go of `picture` while it still
    // waits to be announced, so that nothing here reads it while the server
    // writes; a paste meanwhile waits for the next put() (or putBack()).
    // False, and nothing changes, when the picture is not waiting here (it
    // is on the clipboard already, say). After a capture that failed, give
    // back what the capture left of it (a null picture: nothing).
    bool setAside(const Picture& picture);
    void putBack(Picture picture);

    // For a program that lives only to serve the clipboard, as xclip does:
    // blocks until the picture put last is on the clipboard and calls
    // `onOwned`, then until another program takes the clipboard or the
    // session ends. With a clipboard manager running it returns right after
    // `onOwned`: the manager keeps the picture when the offer goes. Returns
    // without calling `onOwned` when the clipboard could not be taken.
    void serveUntilTaken(const std::function<void()>& onOwned = {});

private:
    std::unique_ptr<ClipboardService> service_;
};

} // namespace tessagrab
