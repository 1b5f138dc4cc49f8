#pragma once

#include <QtGlobal>

// Lengths that a printer counts in dots and the forms show in whole millimetres of that
// printer's resolution.

// The dots a printer of `dpi` is sent for `millimetres`: the nearest whole number, halves away
// from zero.
qint64 millimetresToDots(double millimetres, int dpi);

// The whole-millimetre range shown for a dot range [minDots, maxDots] at `dpi`: the smallest
// and the largest whole number of millimetres that are sent as dots inside that range (the
// minimum rounded up, the maximum down), so that any value inside the shown range is inside
// the printer's. A dot range too narrow for a whole millimetre gives min > max.
struct MillimetreRange
{
    int min = 0;
    int max = 0;
};
MillimetreRange millimetreRange(double minDots, double maxDots, int dpi);
