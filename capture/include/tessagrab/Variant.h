#pragma once

#include <tessagrab/Export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <tessagrab/Picture.h>

namespace tessagrab {

// The tagged value that every setting and result of the capture component
// travels in.
//
// Booleans are numbers too: true is -1 and false is 0. Numbers add and
// compare by value across their kinds; text, pictures and empty compare only
// with their own kind (empty counts as 0 in arithmetic).
class TESSAGRAB_EXPORT Variant {
public:
    enum class Tag { Empty, Int16, Int32, Double, Boolean, Text, Picture };

    Variant() = default;
    static Variant int16(std::int16_t value) { return Variant(value); }
    static Variant int32(std::int32_t value) { return Variant(value); }
    static Variant real(double value) { return Variant(value); }
    static Variant boolean(bool value) { return Variant(Bool{value}); }
    static Variant text(std::string value) { return Variant(std::move(value)); }
    static Variant picture(tessagrab::Picture value) { return Variant(std::move(value)); }

    Tag tag() const { return static_cast<Tag>(value_.index()); }
    bool isEmpty() const { return tag() == Tag::Empty; }
    bool isNumeric() const;  // 16-bit, 32-bit, double or Boolean
    bool isText() const { return tag() == Tag::Text; }
    bool isPicture() const { return tag() == Tag::Picture; }

    // True for a Boolean true and for any number equal to -1.
    bool isTrue() const;

    // The value as a double: numbers as they are, Booleans -1 or 0, empty 0.
    // Throws ConversionError for text and pictures.
    double toDouble() const;

    // The value as a 32-bit integer, rounded half to even like the toDouble
    // value. Throws ConversionError for text, pictures, non-finite numbers and
    // values outside the 32-bit range.
    std::int32_t toInt32() const;

    // The picture held. Throws ConversionError for any other kind, empty included.
    const tessagrab::Picture& toPicture() const;

    // Text as it is, empty as "", a whole number as plain decimal digits, a
    // fraction with `decimalSeparator`, a Boolean as "True" or "False".
    // Throws ConversionError for a picture.
    std::string toText(std::string_view decimalSeparator = ".") const;

    // Numeric addition: the sum takes the wider of the two kinds (Boolean <
    // 16-bit < 32-bit < double); a sum too large for its kind widens further
    // instead of overflowing. Empty adds as 0. Throws ConversionError when
    // either side is text or a picture.
    friend TESSAGRAB_EXPORT Variant operator+(const Variant& a, const Variant& b);

    // Numbers (Booleans included) are equal when their values are; text,
    // pictures and empty only equal their own kind with the same content.
    friend TESSAGRAB_EXPORT bool operator==(const Variant& a, const Variant& b);

    // The tag's name: "Empty", "Int16", "Int32", "Double", "Boolean", "Text", "Picture".
    static const char* tagName(Tag tag);

private:
    struct Bool {
        bool value;
        bool operator==(const Bool&) const = default;
    };
    using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, double, Bool,
                                 std::string, tessagrab::Picture>;

    template <typename T>
    explicit Variant(T value) : value_(std::move(value)) {}

    Storage value_;
};

} // namespace tessagrab
