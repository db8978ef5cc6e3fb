#pragma once

#include "x11/X11Backend.h"

#include <tessagrab/CaptureComponent.h>

#include <memory>
#include <string>

namespace tessagrab::testing {

// The component over an X11 backend that the test can still reach: what
// the connection found, captures without the component's settings.
class X11Component {
public:
    explicit X11Component(const std::string& displayName)
    {
        auto backend = std::make_unique<X11Backend>(displayName.c_str());
        backend_ = backend.get();
        component_ = createCaptureComponent(Capturer(std::move(backend)), {});
    }

    X11Backend& backend() const { return *backend_; }
    CaptureComponent* operator->() const { return component_.get(); }
    CaptureComponent& operator*() const { return *component_; }

private:
    X11Backend* backend_ = nullptr; // owned by the component's Capturer
    std::unique_ptr<CaptureComponent> component_;
};

} // namespace tessagrab::testing
