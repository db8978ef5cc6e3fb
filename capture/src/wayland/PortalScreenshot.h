#pragma once

#include <tessagrab/Picture.h>

#include <optional>
#include <string>

struct sd_bus;

namespace tessagrab {

// The desktop portal's Screenshot (org.freedesktop.portal.Screenshot on the
// session bus), for compositors without screen-copy. The portal writes the
// picture to a file and names it; the file is read and then deleted when it
// lies in a temporary folder ($TMPDIR, /tmp, $XDG_RUNTIME_DIR) rather than
// among the user's pictures.
class PortalScreenshot {
public:
    // Throws CaptureFailure when there is no session bus or no portal with
    // a Screenshot interface on it.
    PortalScreenshot();
    ~PortalScreenshot();
    PortalScreenshot(const PortalScreenshot&) = delete;
    PortalScreenshot& operator=(const PortalScreenshot&) = delete;

    // The whole screen as the portal takes it, or, with `interactive`,
    // what the user marks through the desktop's own tool: nothing when the
    // user cancels there. Without `interactive`, a cancelled request throws
    // CaptureFailure, as does a portal that fails or does not answer.
    std::optional<Picture> take(bool interactive);

    // The bus connection's descriptor, for waiting on it.
    int fd() const;

private:
    sd_bus* bus_ = nullptr;
};

// Whether `path` lies in a temporary folder, where a portal's file of ours
// is removed once read.
bool liesInTemporaryFolder(const std::string& path);

} // namespace tessagrab
