/*
 * Stands in for a capture component in handler tests, keeping the settings in a map and the member
 * uses in a log. The setting accessors go through read() and write() and the captures through
 * capture(); each of these first asks checkFailure() whether the test wants this use to throw. A
 * use that throws there is therefore not logged and changes no setting. The latest capture result
 * is kept so that CapturedPicture can hand it out again.
 */
#include "RecordingComponent.h"

namespace tessagrab::testing {

std::string RecordingComponent::Entry::toString() const
{
    // Indexed by the numeric value of Kind, so the order here has to follow the enum.
    static const char* const kinds[] = {"read", "write", "call"};
    std::string line = std::string(kinds[static_cast<int>(kind)]) + " " + member;
    if (!value.isEmpty() && !value.isPicture())
        line += std::string(" ") + Variant::tagName(value.tag()) + " " + value.toText();
    return line;
}

RecordingComponent::RecordingComponent()
{
    // The defaults of the real component.
    settings_ = {
        {"Delay", Variant::int32(0)},
        {"PlaySound", Variant::boolean(false)},
        {"ClientAreaOnly", Variant::boolean(false)},
        {"CaptureMousePointer", Variant::boolean(false)},
        {"CopyToClipboard", Variant::boolean(false)},
        {"RegionLeft", Variant::int32(0)},
        {"RegionTop", Variant::int32(0)},
        {"RegionWidth", Variant::int32(0)},
        {"RegionHeight", Variant::int32(0)},
        {"UseRegion", Variant::boolean(false)},
        {"Version", Variant::text("1.0.0")},
    };
}

Variant RecordingComponent::setting(const std::string& member) const
{
    const auto found = settings_.find(member);
    return found == settings_.end() ? Variant() : found->second;
}

void RecordingComponent::failOn(const std::string& member, int nth)
{
    failures_[member] = nth;
}

std::vector<std::string> RecordingComponent::logLines() const
{
    std::vector<std::string> lines;
    for (const auto& entry : log_)
        lines.push_back(entry.toString());
    return lines;
}

// Reads and writes of one member share a count: after failOn("Delay", 2) a write passes and leaves
// 1, and the read after it throws. The entry is erased before the throw, so later uses work again.
void RecordingComponent::checkFailure(const std::string& member)
{
    const auto found = failures_.find(member);
    if (found != failures_.end() && --found->second == 0) {
        failures_.erase(found);
        throw CaptureError(member, "failure injected by the test");
    }
}

Variant RecordingComponent::read(const std::string& member)
{
    checkFailure(member);
    Variant value = setting(member);
    log_.push_back({Kind::Read, member, value});
    return value;
}

void RecordingComponent::write(const std::string& member, const Variant& value)
{
    checkFailure(member);
    log_.push_back({Kind::Write, member, value});
    settings_[member] = value;
}

Variant RecordingComponent::CaptureWindow(WindowHandle& window)
{
    return capture("CaptureWindow", Variant::int32(static_cast<std::int32_t>(window)));
}

Variant RecordingComponent::CapturedPicture()
{
    checkFailure("CapturedPicture");
    log_.push_back({Kind::Read, "CapturedPicture", lastPicture_});
    return lastPicture_;
}

Variant RecordingComponent::capture(const std::string& member, Variant argument)
{
    checkFailure(member);
    log_.push_back({Kind::Call, member, std::move(argument)});
    // The call is already logged here, so a result function that throws leaves its entry in the
    // log and lastPicture_ as it was.
    Variant result = captureResult_ ? captureResult_() : Variant::picture(newPicture());
    lastPicture_ = result;
    return result;
}

Picture RecordingComponent::newPicture() const
{
    int width = 1, height = 1;
    if (setting("UseRegion").isTrue()) {
        width = setting("RegionWidth").toInt32();
        height = setting("RegionHeight").toInt32();
    }
    // One bad side resets both: 0 x 50 becomes 1 x 1.
    if (width <= 0 || height <= 0)
        width = height = 1;
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xff808080u);
    return Picture::copyOf(width, height, width * 4, pixels.data());
}

} // namespace tessagrab::testing
