#pragma once

#include <QStringView>

// The number at the start of a text, as the delay box reads it; 0 when the
// text does not begin with one. Never fails.
//
// Blanks, tabs and line feeds are dropped wherever they stand. "&H" and "&O"
// (either case) start hexadecimal and octal digits, read as a signed 16-bit
// number when the value fits in 16 bits and as a signed 32-bit one otherwise
// (&HFFFF is -1, &H10000 is 65536). Any other text is read as an optional
// sign, decimal digits with at most one period, and an optional exponent of
// E or D (either case), an optional sign and digits. Reading stops at the
// first character that cannot go on; only the period is a decimal point.
//
// Out of range: a decimal number beyond a double gives the nearest finite
// double (+-1.7976931348623157e308, or 0 for one too small to tell from 0);
// hexadecimal or octal digits beyond 32 bits give 0.
double LeadingNumber(QStringView text);
