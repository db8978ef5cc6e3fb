#include <tessagrab/CaptureComponent.h>

namespace tessagrab {

std::unique_ptr<CaptureComponent> createX11CaptureComponent(const char*)
{
    throw CaptureError("CaptureComponent", "the X11 component is not built yet");
}

} // namespace tessagrab
