// The length of a plane vector of doubles, and its division by that length, for every
// magnitude a double holds. The plain sqrt(x*x + y*y) is kept wherever its squares serve,
// bit for bit; where they overflow, or fall below the normal range while the vector is
// not zero, the components are first divided by the larger magnitude. No Python.
#pragma once

#include <algorithm>
#include <cmath>

namespace vectorLength {

// The length as scale * root: scale 1 and the plain root where the squares serve, else
// the larger magnitude m and sqrt((x/m)^2 + (y/m)^2), which lies between 1 and sqrt(2).
struct Length {
    double scale;
    double root;
};

inline Length of(double x, double y) {
    double squares = x * x + y * y;
    double largest = std::max(std::fabs(x), std::fabs(y));
    // An infinite or NaN component keeps the plain formula: no scale serves it.
    bool overflows = std::isinf(squares) && std::isfinite(largest);
    bool underflows = squares < 0x1p-1022 && largest != 0.0;
    if (!overflows && !underflows) return {1.0, std::sqrt(squares)};
    double a = x / largest, b = y / largest;
    return {largest, std::sqrt(a * a + b * b)};
}

// Divides (x, y) by its length, by the scale and then by the root, so that a length
// below the normal range (which a double holds to fewer digits) costs no precision: every
// finite vector but zero comes out of length 1 within about a unit in the last place.
// Returns whether it divided: a zero vector stays as it is.
inline bool normalize(double& x, double& y) {
    Length length = of(x, y);
    if (length.root == 0.0) return false;
    if (length.scale != 1.0) { // never 1 where the components are scaled
        x /= length.scale;
        y /= length.scale;
    }
    x /= length.root;
    y /= length.root;
    return true;
}

} // namespace vectorLength
