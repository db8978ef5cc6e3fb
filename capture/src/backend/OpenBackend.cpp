/*
 * Chooses and opens the backend for the session. TESSAGRAB_BACKEND decides when it is set;
 * otherwise a trial connection to the Wayland socket does, with X11 as the fallback. The portal is
 * opened here only on request.
 */
#include "backend/OpenBackend.h"

#include "core/CaptureFailure.h"
#include "wayland/WaylandBackend.h"
#include "x11/X11Backend.h"

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessagrab {

namespace {

// Whether a compositor listens on the Wayland socket that clients would use:
// $WAYLAND_DISPLAY (a name in $XDG_RUNTIME_DIR, or a path), else wayland-0.
bool waylandAnswers()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path = display && *display ? display : "wayland-0";
    // The default above keeps `path` from being empty, which front() requires.
    if (path.front() != '/') {
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay free for the terminator, which the zeroed address supplies because copy
    // adds none.
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left without a listener refuses the connection and counts as no compositor.
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

} // namespace

std::unique_ptr<Backend> openX11Backend(const char* displayName)
{
    return std::make_unique<X11Backend>(displayName);
}

std::unique_ptr<Backend> openWaylandBackend(const char* displayName)
{
    return std::make_unique<WaylandBackend>(displayName);
}

std::unique_ptr<Backend> openPortalBackend(const char* displayName)
{
    return std::make_unique<WaylandBackend>(displayName, WaylandBackend::Path::Portal);
}

std::unique_ptr<Backend> openBackend()
{
    const char* chosen = std::getenv("TESSAGRAB_BACKEND");
    const std::string choice = chosen ? chosen : "";
    if (choice == "x11")
        return openX11Backend(nullptr);
    if (choice == "wayland")
        return openWaylandBackend(nullptr);
    if (choice == "portal")
        return openPortalBackend(nullptr);
    // An empty variable counts as unset, but an unknown name throws instead of falling back.
    if (!choice.empty())
        throw CaptureFailure("TESSAGRAB_BACKEND is \"" + choice + "\"; it must be x11, wayland or portal");
    // Wayland is tried first because such sessions often offer an X server too, through Xwayland.
    if (waylandAnswers())
        return openWaylandBackend(nullptr);
    return openX11Backend(nullptr);
}

} // namespace tessagrab
