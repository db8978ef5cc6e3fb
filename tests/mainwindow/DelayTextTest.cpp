/*
 * Checks which wait DelayFromText reads from a text, with most cases around the limits of a
 * double.
 */
#include "DelayText.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DelayFromText, ANumberPastADoubleAsksForNoWait)
{
    // The largest double counts as out of range just like 1e400 and gives 0, while 1e300 lies
    // below that edge and comes back unchanged.
    const struct {
        QString text;
        double delay;
    } cases[] = {
        {QStringLiteral("250ms"), 250},
        {QStringLiteral("-100"), -100},
        {QStringLiteral("1e300"), 1e300}, // large but a number: the component caps its wait
        {QStringLiteral("1.7976931348623157e308"), 0},
        {QStringLiteral("1e400"), 0},
        {QStringLiteral("-1e400"), 0},
        {QStringLiteral("1D99999999999999999999"), 0},
        {QStringLiteral("9") + QString(500, u'9'), 0},
        {QStringLiteral("1e-400"), 0},
        {QStringLiteral("abc"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelayFromText(c.text), c.delay) << c.text.left(40).toStdString();
}

} // namespace
