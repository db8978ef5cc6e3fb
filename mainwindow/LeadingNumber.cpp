/*
 * Turns the start of a text into a double without throwing on malformed input. LeadingNumber
 * strips the blanks, then picks readRadix for an & prefix or readDecimal for the rest. Both stop
 * at the first character that does not fit and give 0 when no digit was read.
 */
#include "LeadingNumber.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace {

bool isDigit(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0' < base;
    if (base == 16)
        return (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    return false;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    // Expects a character that isDigit accepted. Setting bit 0x20 folds capitals to small letters,
    // so F and f both give 15.
    if (u <= u'9')
        return u - u'0';
    return (u | 0x20) - u'a' + 10;
}

double readRadix(QStringView digits, int base)
{
    std::uint64_t value = 0;
    bool any = false;
    for (const QChar c : digits) {
        if (!isDigit(c, base))
            break;
        any = true;
        // value fits in 32 bits before this step, so the product cannot overflow 64 bits.
        value = value * base + digitValue(c);
        if (value > 0xffffffffu)
            return 0.0; // past 32 bits: no value
    }
    if (!any)
        return 0.0;
    // The size of the value picks the width, not the number of digits: 8000 in hex gives -32768,
    // and FFFFFFFF gives -1.
    if (value <= 0xffffu)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

double readDecimal(QStringView text)
{
    // Copies the part that makes up the number into plain ASCII for
    // from_chars, which reads a period whatever the locale.
    std::string number;
    qsizetype i = 0;
    // Reading past the end gives a null character, which is no digit, sign or period, so the loops
    // below need no bounds checks.
    const auto at = [&](qsizetype k) { return k < text.size() ? text[k].unicode() : u'\0'; };

    if (at(i) == u'+' || at(i) == u'-')
        number.push_back(static_cast<char>(text[i++].unicode()));
    bool digits = false;
    int order = std::numeric_limits<int>::min(); // power of ten of the first significant digit
    int integerDigits = 0;
    for (; isDigit(at(i), 10); ++i) {
        number.push_back(static_cast<char>(at(i)));
        if (order == std::numeric_limits<int>::min() && at(i) != u'0')
            order = 0;
        if (order != std::numeric_limits<int>::min())
            ++integerDigits;
        digits = true;
    }
    if (at(i) == u'.') {
        number.push_back('.');
        int place = 0;
        for (++i; isDigit(at(i), 10); ++i) {
            --place;
            number.push_back(static_cast<char>(at(i)));
            if (order == std::numeric_limits<int>::min() && at(i) != u'0')
                order = place;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // All digits were zeros, so the exponent cannot matter; the sign is kept.
    if (order == std::numeric_limits<int>::min())
        return number.front() == '-' ? -0.0 : 0.0;
    // Zero marks a number that starts before the period: 250 has three integer digits, hence order
    // 2. For 0.0012 the order is already -3.
    if (order == 0)
        order = integerDigits - 1;

    long exponent = 0;
    const char16_t e = at(i);
    if (e == u'E' || e == u'e' || e == u'D' || e == u'd') {
        qsizetype k = i + 1;
        bool negative = false;
        if (at(k) == u'+' || at(k) == u'-')
            negative = at(k++) == u'-';
        // An exponent letter without digits is ignored: "5e+" reads as 5, while "1d3" reads as
        // 1000.
        if (isDigit(at(k), 10)) {
            for (; isDigit(at(k), 10); ++k)
                if (exponent < 1'000'000) // far past any double; stops the growth
                    exponent = exponent * 10 + (at(k) - u'0');
            if (negative)
                exponent = -exponent;
            number += 'e' + std::to_string(exponent);
        }
    }

    const char* first = number.data();
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    double value = 0.0;
    const auto result = std::from_chars(first, number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = number.front() == '-';
        // from_chars reports too large and too small alike, so the magnitude decides: 0.001e400
        // has -3 + 400 = 397 and becomes the largest double, 1e-400 becomes 0.
        if (order + exponent >= 0)
            value = std::numeric_limits<double>::max();
        else
            value = 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

} // namespace

double LeadingNumber(QStringView text)
{
    QString packed;
    packed.reserve(text.size());
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            packed.append(c);

    // An & followed by anything else falls through to readDecimal, which finds no digit and gives
    // 0.
    if (packed.size() >= 2 && packed[0] == u'&') {
        const char16_t kind = packed[1].unicode() | 0x20;
        if (kind == u'h')
            return readRadix(QStringView(packed).mid(2), 16);
        if (kind == u'o')
            return readRadix(QStringView(packed).mid(2), 8);
    }
    return readDecimal(packed);
}
