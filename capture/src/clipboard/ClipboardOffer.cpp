/*
 * Forwards clipboard calls to the service taken from the capturer's backend; a CaptureFailure
 * while obtaining it reaches the caller as a CaptureError.
 */
#include <tessagrab/ClipboardOffer.h>

#include "backend/Backend.h"
#include "core/CaptureFailure.h"

namespace tessagrab {

ClipboardOffer::ClipboardOffer(const Capturer& capturer)
{
    try {
        service_ = capturer.backend().clipboard();
    } catch (const CaptureFailure& failure) {
        throw CaptureError("clipboard", failure.what());
    }
}

ClipboardOffer::~ClipboardOffer() = default;
ClipboardOffer::ClipboardOffer(ClipboardOffer&&) noexcept = default;
ClipboardOffer& ClipboardOffer::operator=(ClipboardOffer&&) noexcept = default;

void ClipboardOffer::put(Picture picture)
{
    service_->offer(std::move(picture));
}

// When ClipboardOwner is the service, true obliges the caller to follow with put or putBack: until
// then its thread delays taking in a picture, for up to a second.
bool ClipboardOffer::setAside(const Picture& picture)
{
    return service_->setAside(picture);
}

void ClipboardOffer::putBack(Picture picture)
{
    service_->putBack(std::move(picture));
}

void ClipboardOffer::serveUntilTaken(const std::function<void()>& onOwned)
{
    service_->serveUntilTaken(onOwned);
}

} // namespace tessagrab
