#pragma once

#include <tessagrab/CaptureComponent.h>
#include <tessagrab/Capturer.h>
#include <tessagrab/ClipboardOffer.h>
#include <tessagrab/ShutterSound.h>

#include <functional>
#include <optional>

namespace tessagrab {

// The capture component over a Capturer: it keeps the settings and the
// region as Variants and the latest picture as a Picture, and turns each
// capture call into the Capturer's call with its options. Its defaults and rules for written
// values are those documented at createX11CaptureComponent.
class VariantCaptureComponent final : public CaptureComponent {
public:
    // `whileWaiting` runs every few milliseconds of a Delay; may be empty.
    VariantCaptureComponent(Capturer capturer, std::function<void()> whileWaiting);

    Variant Delay() override;
    void Delay(const Variant& milliseconds) override;
    Variant PlaySound() override;
    void PlaySound(const Variant& on) override;
    Variant ClientAreaOnly() override;
    void ClientAreaOnly(const Variant& on) override;
    Variant CaptureMousePointer() override;
    void CaptureMousePointer(const Variant& on) override;
    Variant CopyToClipboard() override;
    void CopyToClipboard(const Variant& on) override;
    Variant RegionLeft() override;
    void RegionLeft(const Variant& pixels) override;
    Variant RegionTop() override;
    void RegionTop(const Variant& pixels) override;
    Variant RegionWidth() override;
    void RegionWidth(const Variant& pixels) override;
    Variant RegionHeight() override;
    void RegionHeight(const Variant& pixels) override;
    Variant UseRegion() override;
    void UseRegion(const Variant& on) override;

    Variant CaptureDesktop() override;
    Variant CaptureActiveWindow() override;
    Variant CaptureArea() override;
    Variant CaptureWindow(WindowHandle& window) override;
    Variant CapturedPicture() override;
    Variant Version() override;

private:
    // Writes one setting, a CaptureError naming `member` when the value has no meaning as one.
    static void setSwitch(const char* member, bool& setting, const Variant& on);
    static void setPixels(const char* member, std::int64_t& value, const Variant& pixels);
    // A switch whose helper (the clipboard, the sound) is made when it is first switched on.
    template <typename Helper>
    void setSwitchWith(const char* member, bool& setting, std::optional<Helper>& helper, const Variant& on);
    // The settings as the Capturer takes them; the capture may write into
    // the latest picture's memory when nothing else holds it.
    CaptureOptions options();
    // Runs a capture that may write into the latest picture's memory, and
    // makes its picture CapturedPicture and the value the call returns.
    template <typename Capture>
    Variant captureWith(Capture&& capture);
    // Every successful capture ends here.
    Variant finishCapture(Picture picture);

    Capturer capturer_;
    std::function<void()> whileWaiting_;

    Variant delay_ = Variant::int16(0);
    bool playSound_ = false;
    bool clientAreaOnly_ = false;
    bool captureMousePointer_ = false;
    bool copyToClipboard_ = false;
    bool useRegion_ = false;
    Rect region_;
    // The latest picture; null before the first, and after a capture that
    // failed once it had written into this one's memory.
    Picture captured_;

    // Made when first switched on.
    std::optional<ClipboardOffer> clipboard_;
    std::optional<ShutterSound> sound_;
};

} // namespace tessagrab
