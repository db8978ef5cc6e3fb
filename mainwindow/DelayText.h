#pragma once

#include <QStringView>

// The delay, in milliseconds, that the text of the delay box asks for: its
// LeadingNumber, except that a number beyond the range of a double counts
// as no number, 0. Nobody means a wait of 1e400 ms; passed on as the largest
// double, it would hold the window for the component's longest wait.
double DelayFromText(QStringView text);
