#include <tessagrab/CaptureError.h>
#include <tessagrab/Variant.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessagrab {

namespace {

// Width order of the numeric kinds; the sum of two numbers takes the wider.
int numericRank(Variant::Tag tag)
{
    switch (tag) {
    case Variant::Tag::Boolean: return 0;
    case Variant::Tag::Int16: return 1;
    case Variant::Tag::Int32: return 2;
    case Variant::Tag::Double: return 3;
    default: return -1;
    }
}

[[noreturn]] void cannotConvert(Variant::Tag from, const char* to)
{
    throw ConversionError(std::string("cannot convert ") + Variant::tagName(from) + " to " + to);
}

template <typename Int>
bool fits(std::int64_t value)
{
    return value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max();
}

// A whole number as plain decimal digits, however large: the fewest
// significant digits that read back as the same double, then zeros up to the
// units (1e23 is "1" and 23 zeros, not the 99999999999999991611392 it holds).
std::string plainDigits(double whole)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading plus, so the one in "1e+23" is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    const bool negative = digits.front() == '-';
    // The sign is not a digit of the number. For -1500 the text is "-1.5e+03": digits "-15", two
    // of them significant, exponent 3, so 4 - 2 = 2 zeros follow.
    const std::size_t significant = digits.size() - negative;
    // Whole, so the exponent is at least the count of digits after the point.
    digits.append(static_cast<std::size_t>(exponent + 1) - significant, '0');
    return digits;
}

} // namespace

const char* Variant::tagName(Tag tag)
{
    switch (tag) {
    case Tag::Empty: return "Empty";
    case Tag::Int16: return "Int16";
    case Tag::Int32: return "Int32";
    case Tag::Double: return "Double";
    case Tag::Boolean: return "Boolean";
    case Tag::Text: return "Text";
    case Tag::Picture: return "Picture";
    }
    return "?";
}

bool Variant::isNumeric() const
{
    return numericRank(tag()) >= 0;
}

bool Variant::isTrue() const
{
    // Stricter than "not zero": -1 of whatever numeric tag is true, while 1, Empty and Text are
    // not.
    return isNumeric() && toDouble() == -1.0;
}

double Variant::toDouble() const
{
    // A double holds each 16-bit and 32-bit integer exactly, so nothing is lost on this way.
    switch (tag()) {
    case Tag::Empty: return 0.0;
    case Tag::Int16: return std::get<std::int16_t>(value_);
    case Tag::Int32: return std::get<std::int32_t>(value_);
    case Tag::Double: return std::get<double>(value_);
    case Tag::Boolean: return std::get<Bool>(value_).value ? -1.0 : 0.0;
    // Text is not parsed: even "12" throws here, as a picture does.
    default: cannotConvert(tag(), "a number");
    }
}

std::int32_t Variant::toInt32() const
{
    const double value = toDouble();
    if (!std::isfinite(value))
        cannotConvert(tag(), "a 32-bit integer (not a finite number)");
    const double rounded = std::nearbyint(value); // half to even in the default mode
    // Checked after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
    // 2147483648 and throws. The cast below is undefined outside this range.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max())
        throw ConversionError("cannot convert " + toText() + " to a 32-bit integer (out of range)");
    return static_cast<std::int32_t>(rounded);
}

const Picture& Variant::toPicture() const
{
    if (!isPicture())
        cannotConvert(tag(), "a picture");
    return std::get<tessagrab::Picture>(value_);
}

std::string Variant::toText(std::string_view decimalSeparator) const
{
    switch (tag()) {
    case Tag::Empty: return {};
    case Tag::Int16: return std::to_string(std::get<std::int16_t>(value_));
    case Tag::Int32: return std::to_string(std::get<std::int32_t>(value_));
    case Tag::Boolean: return std::get<Bool>(value_).value ? "True" : "False";
    case Tag::Text: return std::get<std::string>(value_);
    case Tag::Picture: cannotConvert(tag(), "text");
    case Tag::Double: break;
    }
    double value = std::get<double>(value_);
    if (value == 0.0)
        value = 0.0; // no "-0"
    // Infinity equals its own truncation too, but prints without the exponent that plainDigits()
    // looks for, so it is kept out here.
    if (std::isfinite(value) && std::trunc(value) == value)
        return plainDigits(value);
    // Fifteen significant digits, the precision a double holds for certain,
    // so 0.1 + 0.2 reads as 0.3.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    // to_chars writes a point whatever the locale, so this is the one place where the separator
    // comes in.
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text;
}

Variant operator+(const Variant& a, const Variant& b)
{
    // Text is refused rather than joined. Empty passes and adds as 0.
    for (const Variant* side : {&a, &b})
        if (!side->isNumeric() && !side->isEmpty())
            throw ConversionError(std::string("cannot add ") + Variant::tagName(side->tag()));

    // Booleans and empty values add as 16-bit integers at least.
    const int rank = std::max({numericRank(a.tag()), numericRank(b.tag()), 1});
    if (rank == 3)
        return Variant::real(a.toDouble() + b.toDouble());

    // 64 bits hold the sum of two 32-bit numbers without overflow. The result then widens as
    // needed: Int16 32767 + 1 gives Int32 32768, and Int32 2147483647 + 1 gives a Double. It does
    // not narrow: two Int32 values that sum to 3 stay Int32.
    const std::int64_t sum = static_cast<std::int64_t>(a.toDouble()) +
                             static_cast<std::int64_t>(b.toDouble());
    if (rank == 1 && fits<std::int16_t>(sum))
        return Variant::int16(static_cast<std::int16_t>(sum));
    if (fits<std::int32_t>(sum))
        return Variant::int32(static_cast<std::int32_t>(sum));
    return Variant::real(static_cast<double>(sum));
}

bool operator==(const Variant& a, const Variant& b)
{
    // Numbers compare by value across tags: Int16 1 equals Double 1.0, and True equals -1. NaN
    // equals nothing, not even itself.
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    return a.value_ == b.value_;
}

} // namespace tessagrab
