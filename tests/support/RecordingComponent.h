#pragma once

#include <tessagrab/CaptureComponent.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessagrab::testing {

// A capture component that records every member call, for tests of the
// program's handlers. Settings read back what was last written (or what the
// test preset); each capture returns a new small picture whose size is the
// region while UseRegion is true, else 1 x 1.
class RecordingComponent : public CaptureComponent {
public:
    enum class Kind { Read, Write, Call };
    struct Entry {
        Kind kind;
        std::string member;
        Variant value;  // written, read or returned; the handle for CaptureWindow
        // "read Delay Double 250", "write UseRegion Boolean -1", "call CaptureWindow Int32 123"
        std::string toString() const;
    };

    RecordingComponent();

    // Presets a setting without recording it.
    void preset(const std::string& member, Variant value) { settings_[member] = std::move(value); }
    // The current value of a setting, without recording a read.
    Variant setting(const std::string& member) const;

    // Makes the given member throw CaptureError on its `nth` use from now on
    // (1: the next one).
    void failOn(const std::string& member, int nth = 1);
    // What the capture calls return, instead of a new picture.
    void setCaptureResult(std::function<Variant()> result) { captureResult_ = std::move(result); }

    const std::vector<Entry>& log() const { return log_; }
    std::vector<std::string> logLines() const;
    void clearLog() { log_.clear(); }

    Variant Delay() override { return read("Delay"); }
    void Delay(const Variant& v) override { write("Delay", v); }
    Variant PlaySound() override { return read("PlaySound"); }
    void PlaySound(const Variant& v) override { write("PlaySound", v); }
    Variant ClientAreaOnly() override { return read("ClientAreaOnly"); }
    void ClientAreaOnly(const Variant& v) override { write("ClientAreaOnly", v); }
    Variant CaptureMousePointer() override { return read("CaptureMousePointer"); }
    void CaptureMousePointer(const Variant& v) override { write("CaptureMousePointer", v); }
    Variant CopyToClipboard() override { return read("CopyToClipboard"); }
    void CopyToClipboard(const Variant& v) override { write("CopyToClipboard", v); }
    Variant RegionLeft() override { return read("RegionLeft"); }
    void RegionLeft(const Variant& v) override { write("RegionLeft", v); }
    Variant RegionTop() override { return read("RegionTop"); }
    void RegionTop(const Variant& v) override { write("RegionTop", v); }
    Variant RegionWidth() override { return read("RegionWidth"); }
    void RegionWidth(const Variant& v) override { write("RegionWidth", v); }
    Variant RegionHeight() override { return read("RegionHeight"); }
    void RegionHeight(const Variant& v) override { write("RegionHeight", v); }
    Variant UseRegion() override { return read("UseRegion"); }
    void UseRegion(const Variant& v) override { write("UseRegion", v); }

    Variant CaptureDesktop() override { return capture("CaptureDesktop", Variant()); }
    Variant CaptureActiveWindow() override { return capture("CaptureActiveWindow", Variant()); }
    Variant CaptureArea() override { return capture("CaptureArea", Variant()); }
    Variant CaptureWindow(WindowHandle& window) override;
    Variant CapturedPicture() override;
    Variant Version() override { return read("Version"); }

private:
    void checkFailure(const std::string& member);
    Variant read(const std::string& member);
    void write(const std::string& member, const Variant& value);
    Variant capture(const std::string& member, Variant argument);
    Picture newPicture() const;

    std::map<std::string, Variant> settings_;
    std::map<std::string, int> failures_;  // member -> uses left before it throws
    std::function<Variant()> captureResult_;
    std::vector<Entry> log_;
    Variant lastPicture_;
};

} // namespace tessagrab::testing
