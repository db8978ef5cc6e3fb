#include "DelayText.h"

#include "LeadingNumber.h"

#include <cmath>
#include <limits>

double DelayFromText(QStringView text)
{
    const double number = LeadingNumber(text);
    // LeadingNumber gives the largest double for any number past it.
    return std::abs(number) == std::numeric_limits<double>::max() ? 0.0 : number;
}
