#include "core/forms/millimetres.h"

#include <cmath>

qint64 millimetresToDots(double millimetres, int dpi)
{
    return qint64(std::round(millimetres / 25.4 * dpi));
}

MillimetreRange millimetreRange(double minDots, double maxDots, int dpi)
{
    // Start from the exact quotient and step until the rounding of the way back agrees; the
    // loops run once or twice.
    int min = int(std::ceil(minDots / dpi * 25.4));
    while (millimetresToDots(min - 1, dpi) >= minDots)
        --min;
    while (millimetresToDots(min, dpi) < minDots)
        ++min;
    int max = int(std::floor(maxDots / dpi * 25.4));
    while (millimetresToDots(max + 1, dpi) <= maxDots)
        ++max;
    while (millimetresToDots(max, dpi) > maxDots)
        --max;
    return {min, max};
}
