/*
 * These tests pin down the arithmetic, comparison, text form and conversions of Variant, mostly as
 * tables of inputs and expected results. Each sum is checked for both its tag and its value, since
 * a right number of the wrong kind would still be an error. Conversions that have no sensible
 * result must throw ConversionError rather than give a default.
 */
#include <tessagrab/CaptureError.h>
#include <tessagrab/Variant.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

using tessagrab::ConversionError;
using tessagrab::Picture;
using tessagrab::Variant;
using Tag = Variant::Tag;

namespace {

Picture smallPicture()
{
    // Two pixels of four bytes each make one row, hence the stride of 8. They differ so that a
    // test can tell which one it reads.
    const std::uint32_t pixels[] = {0xff112233u, 0xff445566u};
    return Picture::copyOf(2, 1, 8, pixels);
}

struct SumCase {
    Variant a, b;
    Tag tag;
    double value;
};

TEST(Variant, AdditionTakesTheWiderKindAndWidensOnOverflow)
{
    // A result that does not fit moves up one kind: 32767 + 1 becomes an Int32 and 2147483647 + 1
    // a Double. True counts as -1, so True + True is -2 and stays an Int16. An empty value counts
    // as an Int16 zero.
    const SumCase cases[] = {
        {Variant::int16(5), Variant::int16(10), Tag::Int16, 15},
        {Variant::int16(32767), Variant::int16(1), Tag::Int32, 32768},
        {Variant::int16(-32768), Variant::int16(-1), Tag::Int32, -32769},
        {Variant::int32(10), Variant::int16(5), Tag::Int32, 15},
        {Variant::int32(2147483647), Variant::int16(1), Tag::Double, 2147483648.0},
        {Variant::real(1.5), Variant::int16(2), Tag::Double, 3.5},
        {Variant::int16(2), Variant::real(0.25), Tag::Double, 2.25},
        {Variant::boolean(true), Variant::boolean(true), Tag::Int16, -2},
        {Variant::boolean(true), Variant::int32(1), Tag::Int32, 0},
        {Variant(), Variant::int16(7), Tag::Int16, 7},
        {Variant(), Variant(), Tag::Int16, 0},
    };
    for (const auto& c : cases) {
        const Variant sum = c.a + c.b;
        EXPECT_EQ(sum.tag(), c.tag) << c.a.toText() << " + " << c.b.toText();
        EXPECT_EQ(sum.toDouble(), c.value) << c.a.toText() << " + " << c.b.toText();
    }
    // Text is not parsed for a sum, even when it looks like a number.
    EXPECT_THROW(Variant::text("1") + Variant::int16(1), ConversionError);
    EXPECT_THROW(Variant::int16(1) + Variant::picture(smallPicture()), ConversionError);
}

TEST(Variant, EqualToTrueOnlyForTrueAndMinusOne)
{
    EXPECT_TRUE(Variant::boolean(true).isTrue());
    EXPECT_TRUE(Variant::int16(-1).isTrue());
    EXPECT_TRUE(Variant::int32(-1).isTrue());
    EXPECT_TRUE(Variant::real(-1.0).isTrue());
    // Non-zero is not enough here: 1, 2 and -0.5 all fail, as does text that spells -1 or True.
    for (const Variant& v : {Variant::boolean(false), Variant::int16(0), Variant::int16(1),
                             Variant::int32(2), Variant::real(-0.5), Variant(),
                             Variant::text("-1"), Variant::text("True"),
                             Variant::picture(smallPicture())})
        EXPECT_FALSE(v.isTrue()) << Variant::tagName(v.tag());
    // Numbers and booleans compare by value across kinds, but the empty value and text equal no
    // number, even though empty adds as 0.
    EXPECT_EQ(Variant::int16(-1), Variant::boolean(true));
    EXPECT_EQ(Variant::int32(3), Variant::real(3.0));
    EXPECT_NE(Variant(), Variant::int16(0));
    EXPECT_NE(Variant::text("3"), Variant::int16(3));
}

TEST(Variant, TextForm)
{
    EXPECT_EQ(Variant().toText(), "");
    EXPECT_EQ(Variant::int16(-250).toText(), "-250");
    EXPECT_EQ(Variant::int32(100000).toText(), "100000");
    EXPECT_EQ(Variant::real(250.0).toText(), "250");
    EXPECT_EQ(Variant::real(-0.0).toText(), "0");
    EXPECT_EQ(Variant::real(1.5).toText(), "1.5");
    // The argument replaces the decimal point.
    EXPECT_EQ(Variant::real(1.5).toText(","), "1,5");
    // The double nearest to this sum is 0.30000000000000004; the text form drops that noise.
    EXPECT_EQ(Variant::real(0.1 + 0.2).toText(), "0.3");
    EXPECT_EQ(Variant::real(std::numeric_limits<double>::infinity()).toText(), "inf");
    EXPECT_EQ(Variant::boolean(true).toText(), "True");
    EXPECT_EQ(Variant::text("2.0").toText(), "2.0");
    EXPECT_THROW(Variant::picture(smallPicture()).toText(), ConversionError);
}

// Whole numbers keep plain digits at every size, and their text reads back
// as the same double.
TEST(Variant, WholeNumbersAsPlainDigits)
{
    const std::pair<double, const char*> cases[] = {
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {999999999999999.0, "999999999999999"},
        {9007199254740992.0, "9007199254740992"},      // 2^53, the last of the exact run
        {9007199254740993.0, "9007199254740992"},      // the same double
        {123456789012345678.0, "123456789012345680"},  // what the double holds
        {1e23, "100000000000000000000000"},
        {-2.5e20, "-250000000000000000000"},
    };
    for (const auto& [value, digits] : cases) {
        // A comma is passed as the decimal separator to show that whole numbers never contain it,
        // which also keeps the text readable for strtod.
        const std::string text = Variant::real(value).toText(",");
        EXPECT_EQ(text, digits);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    const std::string largest = Variant::real(std::numeric_limits<double>::max()).toText();
    // The largest double is about 1.8e308, so it has 309 digits: 17 significant ones, then zeros
    // to the end.
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
    EXPECT_EQ(largest.find_first_not_of('0', 17), std::string::npos);
    EXPECT_EQ(std::strtod(largest.c_str(), nullptr), std::numeric_limits<double>::max());
}

TEST(Variant, Conversions)
{
    EXPECT_EQ(Variant::real(2.5).toInt32(), 2);   // half to even
    EXPECT_EQ(Variant::real(3.5).toInt32(), 4);
    EXPECT_EQ(Variant::boolean(true).toInt32(), -1);
    // 3e9 lies above the Int32 maximum of 2147483647, and NaN has no whole value at all; both
    // throw instead of wrapping.
    EXPECT_THROW(Variant::real(3e9).toInt32(), ConversionError);
    EXPECT_THROW(Variant::real(std::nan("")).toInt32(), ConversionError);
    EXPECT_THROW(Variant::text("5").toDouble(), ConversionError);
    EXPECT_THROW(Variant::int16(5).toPicture(), ConversionError);
    EXPECT_THROW(Variant().toPicture(), ConversionError);

    const Picture picture = smallPicture();
    const Variant held = Variant::picture(picture);
    EXPECT_EQ(held.toPicture(), picture);
    // x = 1 is the second pixel, so this also checks the order within the row.
    EXPECT_EQ(held.toPicture().pixel(1, 0), 0xff445566u);
}

} // namespace
