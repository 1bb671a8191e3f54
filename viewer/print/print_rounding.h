#ifndef PRINT_ROUNDING_H
#define PRINT_ROUNDING_H

#include <cmath>
#include <limits>

// The nearest whole number, halves away from zero; values beyond the int
// range are held at its ends and a value that is not a number gives 0.
inline int roundHalfAwayFromZero(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

#endif // PRINT_ROUNDING_H
