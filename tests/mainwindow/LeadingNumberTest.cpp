#include <LeadingNumber.h>

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

struct Case {
    const char16_t* text;
    double expected;
};

class LeadingNumberTable : public ::testing::TestWithParam<Case> {};

TEST_P(LeadingNumberTable, ReadsTheNumberAtTheStart)
{
    const Case& c = GetParam();
    const double value = LeadingNumber(QStringView(c.text));
    EXPECT_EQ(value, c.expected) << "text: \"" << QString::fromUtf16(c.text).toStdString() << '"';
}

constexpr double biggest = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(Texts, LeadingNumberTable, ::testing::Values(
    // The delay box's own table.
    Case{u"", 0}, Case{u"   ", 0}, Case{u"abc", 0}, Case{u"250ms", 250}, Case{u"2 50", 250},
    Case{u"1,5", 1}, Case{u"1.5", 1.5}, Case{u".5", 0.5}, Case{u"-100", -100}, Case{u"1E3", 1000},
    Case{u"&H10", 16},
    // Blanks, tabs and line feeds go wherever they stand; other white space ends the number.
    Case{u"\t1\n2 3", 123}, Case{u" - 1 . 5 e 2", -150}, Case{u"1\r2", 1}, Case{u"1\u00a02", 1},
    // Sign and period.
    Case{u"+7", 7}, Case{u"--7", 0}, Case{u"+-7", 0}, Case{u"-", 0}, Case{u".", 0}, Case{u"-.25", -0.25},
    Case{u"1.2.3", 1.2}, Case{u"007", 7}, Case{u"5.", 5},
    // Exponent: E or D in either case, its own sign; no digits after it leaves it out.
    Case{u"1e3", 1000}, Case{u"1D3", 1000}, Case{u"1d-2", 0.01}, Case{u"2.5E+2x", 250},
    Case{u"1E", 1}, Case{u"1E+", 1}, Case{u"1Ex", 1}, Case{u"E5", 0}, Case{u"1F3", 1},
    // Hexadecimal and octal: 16-bit signed when the value fits, 32-bit signed otherwise.
    Case{u"&HFFFF", -1}, Case{u"&H7FFF", 32767}, Case{u"&H8000", -32768}, Case{u"&H10000", 65536},
    Case{u"&HFFFFFFFF", -1}, Case{u"&H80000000", -2147483648.0}, Case{u"&hff", 255},
    Case{u"&H1G", 1}, Case{u"&H", 0}, Case{u"&HZ", 0}, Case{u"& H 1 0", 16},
    Case{u"&O17", 15}, Case{u"&o777", 511}, Case{u"&O177777", -1}, Case{u"&O8", 0}, Case{u"&O18", 1},
    Case{u"&X10", 0}, Case{u"-&H10", 0}, Case{u"&", 0},
    // Out of range: past 32 bits gives 0, past a double the nearest double.
    Case{u"&H100000000", 0}, Case{u"&O40000000000", 0}, Case{u"&HFFFFFFFFFFFFFFFFFFFF", 0},
    Case{u"1E309", biggest}, Case{u"-1E309", -biggest}, Case{u"1D99999999999999999999", biggest},
    Case{u"1E-400", 0}, Case{u"0.0000001E-999999", 0}, Case{u"0E999999", 0},
    // Only ASCII digits are digits.
    Case{u"\u0663", 0}, Case{u"\uff11", 0}));

TEST(LeadingNumber, ManyDigitsPastARangeStillReadTheNearestValue)
{
    const QString huge = QStringLiteral("9") + QString(400, u'0');
    EXPECT_EQ(LeadingNumber(huge), biggest);
    const QString tiny = QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1");
    EXPECT_EQ(LeadingNumber(tiny), 0.0);
    const QString precise = QStringLiteral("1.") + QString(400, u'0') + QStringLiteral("1");
    EXPECT_EQ(LeadingNumber(precise), 1.0);
}

TEST(LeadingNumber, RandomTextsGiveAFiniteNumber)
{
    // Bytes and characters that the parser treats specially, mixed with noise.
    const char16_t alphabet[] = u"0123456789+-.eEdDhHoO&,\t\n \r\u00e9\u20ac\U0001F600\xfffd\x7f";
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(alphabet)) - 2);
    std::uniform_int_distribution<int> anyUnit(0, 0xffff);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text.append(i % 2 ? QChar(alphabet[pick(random)]) : QChar(static_cast<char16_t>(anyUnit(random))));
        const double value = LeadingNumber(text);
        ASSERT_TRUE(std::isfinite(value)) << text.toStdString();
    }
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes;
        for (int n = length(random); n > 0; --n)
            bytes.append(static_cast<char>(anyUnit(random) & 0xff));
        ASSERT_TRUE(std::isfinite(LeadingNumber(QString::fromUtf8(bytes))));
        ASSERT_TRUE(std::isfinite(LeadingNumber(QString::fromLatin1(bytes))));
    }
}

} // namespace
