/*
 * Turns property writes and capture calls made with Variants into calls on a Capturer. Setters
 * convert the written value and store it, and options() gathers the stored settings for the next
 * capture. Captures that may reuse the latest picture's memory run through captureWith(), while
 * CaptureArea() calls the Capturer directly; both end in finishCapture(), which serves the
 * clipboard and the sound and keeps the picture. asMember() gives failures the name of the member
 * that the caller used.
 */
#include "component/VariantCaptureComponent.h"

#include "core/DelayTime.h"

#include <cmath>
#include <limits>

namespace tessagrab {

namespace {

// Runs `body`, giving what fails in it the member's name: the Capturer's
// errors keep their reason, a value that cannot be converted says why.
template <typename Body>
auto asMember(const char* member, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CaptureError& failure) {
        // A new error instead of a rethrow, because the Capturer's own names its call, "desktop"
        // for instance, where the caller knows "CaptureDesktop".
        throw CaptureError(member, failure.reason());
    } catch (const ConversionError& failure) {
        throw CaptureError(member, failure.what());
    }
}

bool switchValue(const Variant& value)
{
    return value.toDouble() != 0.0;
}

Variant pixelsValue(std::int64_t pixels)
{
    // The narrowest integer tag that holds the value: 32767 reads back as Int16, 32768 as Int32.
    // setPixels() stores nothing beyond 32 bits, so the cast below keeps its values whole.
    if (pixels >= std::numeric_limits<std::int16_t>::min() && pixels <= std::numeric_limits<std::int16_t>::max())
        return Variant::int16(static_cast<std::int16_t>(pixels));
    return Variant::int32(static_cast<std::int32_t>(pixels));
}

} // namespace

VariantCaptureComponent::VariantCaptureComponent(Capturer capturer, std::function<void()> whileWaiting)
    : capturer_(std::move(capturer)), whileWaiting_(std::move(whileWaiting))
{
}

Variant VariantCaptureComponent::Delay()
{
    return delay_;
}

void VariantCaptureComponent::Delay(const Variant& milliseconds)
{
    asMember("Delay", [&] {
        // Converted first, so that Text or a picture throws before delay_ changes.
        const double value = milliseconds.toDouble();
        // Kept as the Variant that was written, so it reads back with the same tag and value, even
        // when negative or above the longest wait; delayDuration() applies those limits at capture
        // time. Empty, NaN and infinity become 0.
        delay_ = std::isfinite(value) && !milliseconds.isEmpty() ? milliseconds : Variant::int16(0);
    });
}

Variant VariantCaptureComponent::PlaySound() { return Variant::boolean(playSound_); }
void VariantCaptureComponent::PlaySound(const Variant& on) { setSwitchWith("PlaySound", playSound_, sound_, on); }
Variant VariantCaptureComponent::CopyToClipboard() { return Variant::boolean(copyToClipboard_); }
void VariantCaptureComponent::CopyToClipboard(const Variant& on)
{
    setSwitchWith("CopyToClipboard", copyToClipboard_, clipboard_, on);
}

template <typename Helper>
void VariantCaptureComponent::setSwitchWith(const char* member, bool& setting, std::optional<Helper>& helper,
                                            const Variant& on)
{
    asMember(member, [&] {
        const bool wanted = switchValue(on);
        // Made first: when that fails, the switch stays as it was.
        if (wanted && !helper)
            helper.emplace(capturer_);
        // Switching off leaves the helper in place for the next time. A switch that is on thus
        // implies a helper, which captureWith() and finishCapture() rely on when they dereference
        // it.
        setting = wanted;
    });
}

// The plain switches and the region's values: stored as they are written.
Variant VariantCaptureComponent::ClientAreaOnly() { return Variant::boolean(clientAreaOnly_); }
void VariantCaptureComponent::ClientAreaOnly(const Variant& on) { setSwitch("ClientAreaOnly", clientAreaOnly_, on); }
Variant VariantCaptureComponent::CaptureMousePointer() { return Variant::boolean(captureMousePointer_); }
void VariantCaptureComponent::CaptureMousePointer(const Variant& on)
{
    setSwitch("CaptureMousePointer", captureMousePointer_, on);
}
Variant VariantCaptureComponent::UseRegion() { return Variant::boolean(useRegion_); }
void VariantCaptureComponent::UseRegion(const Variant& on) { setSwitch("UseRegion", useRegion_, on); }

Variant VariantCaptureComponent::RegionLeft() { return pixelsValue(region_.x); }
void VariantCaptureComponent::RegionLeft(const Variant& pixels) { setPixels("RegionLeft", region_.x, pixels); }
Variant VariantCaptureComponent::RegionTop() { return pixelsValue(region_.y); }
void VariantCaptureComponent::RegionTop(const Variant& pixels) { setPixels("RegionTop", region_.y, pixels); }
Variant VariantCaptureComponent::RegionWidth() { return pixelsValue(region_.width); }
void VariantCaptureComponent::RegionWidth(const Variant& pixels) { setPixels("RegionWidth", region_.width, pixels); }
Variant VariantCaptureComponent::RegionHeight() { return pixelsValue(region_.height); }
void VariantCaptureComponent::RegionHeight(const Variant& pixels) { setPixels("RegionHeight", region_.height, pixels); }

void VariantCaptureComponent::setSwitch(const char* member, bool& setting, const Variant& on)
{
    // A failed conversion throws before the assignment, so the old setting stays.
    asMember(member, [&] { setting = switchValue(on); });
}

void VariantCaptureComponent::setPixels(const char* member, std::int64_t& value, const Variant& pixels)
{
    // Rounds half to even, so 10.5 is stored as 10 and 11.5 as 12. Values out of range throw and
    // leave the old one.
    asMember(member, [&] { value = pixels.toInt32(); });
}

CaptureOptions VariantCaptureComponent::options()
{
    // A caller that let go of the latest picture leaves it to this object
    // alone: the next one may then go into its memory, still cached, rather
    // than into a second segment that has cooled down.
    return {.region = useRegion_ ? std::optional<Rect>(region_) : std::nullopt,
            .delay = delayDuration(delay_.toDouble()),
            .pointer = captureMousePointer_,
            .whileWaiting = whileWaiting_,
            .reuse = &captured_};
}

Variant VariantCaptureComponent::finishCapture(Picture picture)
{
    // Both hand the work to their own threads: the capture waits for neither.
    if (copyToClipboard_)
        clipboard_->put(picture);
    if (playSound_)
        sound_->play();
    // Moved from only after the clipboard has been given it. If a step above throws, captured_
    // still holds the previous picture.
    captured_ = std::move(picture);
    return Variant::picture(captured_);
}

template <typename Capture>
Variant VariantCaptureComponent::captureWith(Capture&& capture)
{
    // The clipboard lets go of the latest picture while it waits for its
    // announcement, so that the capture may write into its memory. Not
    // across a delay: a paste meanwhile waits for the new picture.
    const CaptureOptions taking = options();
    // The switch is tested first, as clipboard_ may be empty while it is off. The result records
    // whether the picture was really set aside, so that a failure puts back just what was taken.
    const bool setAside = copyToClipboard_ && taking.delay <= std::chrono::microseconds{0} &&
                          clipboard_->setAside(captured_);
    // Held outside the try block so that finishCapture() runs after it: an error from there must
    // not put the old picture back on offer.
    std::optional<Picture> picture;
    try {
        picture.emplace(capture(taking));
    } catch (...) {
        // captured_ may be null by now, if the failed capture had already written into its memory.
        if (setAside)
            clipboard_->putBack(captured_);
        // Passed on unchanged, for asMember() in the calling member to name.
        throw;
    }
    return finishCapture(std::move(*picture));
}

Variant VariantCaptureComponent::CaptureDesktop()
{
    return asMember("CaptureDesktop",
                    [&] { return captureWith([&](const CaptureOptions& o) { return capturer_.desktop(o); }); });
}

Variant VariantCaptureComponent::CaptureActiveWindow()
{
    const Frame frame = clientAreaOnly_ ? Frame::ClientOnly : Frame::Include;
    return asMember("CaptureActiveWindow", [&] {
        return captureWith([&](const CaptureOptions& o) { return capturer_.activeWindow(frame, o); });
    });
}

Variant VariantCaptureComponent::CaptureArea()
{
    return asMember("CaptureArea", [&]() -> Variant {
        // Not through captureWith(): Capturer::area() hands its backend neither region nor reuse,
        // so the clipboard has no reason to let go of its picture.
        auto marked = capturer_.area(options());
        // Without a marked area the call returns Empty, and the clipboard, the sound and the
        // latest picture are left as they were.
        if (!marked)
            return Variant();
        return finishCapture(std::move(*marked));
    });
}

Variant VariantCaptureComponent::CaptureWindow(WindowHandle& window)
{
    return asMember("CaptureWindow",
                    [&] { return captureWith([&](const CaptureOptions& o) { return capturer_.window(window, o); }); });
}

Variant VariantCaptureComponent::CapturedPicture()
{
    // Callers get Empty rather than a Variant around a null picture.
    return captured_.isNull() ? Variant() : Variant::picture(captured_);
}

Variant VariantCaptureComponent::Version()
{
    return Variant::text(version());
}

std::unique_ptr<CaptureComponent> createCaptureComponent(Capturer capturer, std::function<void()> whileWaiting)
{
    // Takes a Capturer that is already open and a callback for the waits; the two functions below
    // open their own and pass no callback.
    return std::make_unique<VariantCaptureComponent>(std::move(capturer), std::move(whileWaiting));
}

std::unique_ptr<CaptureComponent> createCaptureComponent()
{
    // A failure to open is thrown under the name "CaptureComponent", since no member has been
    // called yet.
    return asMember("CaptureComponent", [] { return createCaptureComponent(Capturer::open(), {}); });
}

std::unique_ptr<CaptureComponent> createX11CaptureComponent(const char* displayName)
{
    return asMember("CaptureComponent", [&] { return createCaptureComponent(Capturer::openX11(displayName), {}); });
}

} // namespace tessagrab
