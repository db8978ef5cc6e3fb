#include "backend/OpenBackend.h"

#include "core/CaptureFailure.h"
#include "x11/X11Backend.h"

#include <cstdlib>
#include <string>

namespace tessagrab {

std::unique_ptr<Backend> openX11Backend(const char* displayName)
{
    return std::make_unique<X11Backend>(displayName);
}

std::unique_ptr<Backend> openBackend()
{
    const char* chosen = std::getenv("TESSAGRAB_BACKEND");
    const std::string choice = chosen ? chosen : "";
    if (choice.empty() || choice == "x11")
        return openX11Backend(nullptr);
    if (choice == "wayland")
        throw CaptureFailure("this build of the library has no Wayland backend");
    throw CaptureFailure("TESSAGRAB_BACKEND is \"" + choice + "\"; it must be x11 or wayland");
}

} // namespace tessagrab
