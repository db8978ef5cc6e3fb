#pragma once

#include "backend/Backend.h"

#include <memory>
#include <string>

namespace tessagrab {

// The Wayland clipboard through the wlroots data-control protocol, which
// lets a program set the selection without a focused surface of its own
// (the demo's windows are X windows). Offers image/png and image/bmp, served
// from a thread of its own on a connection of its own for as long as the
// object lives; the selection goes with it.
class DataControlClipboard final : public ClipboardService {
public:
    // Throws CaptureFailure when the compositor on `displayName` offers no
    // data-control or no seat.
    explicit DataControlClipboard(const std::string& displayName);
    ~DataControlClipboard() override;

    void offer(Picture picture) override;

private:
    struct Server;
    std::unique_ptr<Server> server_;
};

} // namespace tessagrab
