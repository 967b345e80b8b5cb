// The length of a vector of doubles and its division by it: the plain root of the squares
// wherever they serve, the larger magnitude times the root of the scaled squares where
// they overflow or leave the normal range.
#include "check.hpp"
#include "core/vectorLength.hpp"

#include <cmath>
#include <cstring>
#include <limits>

using namespace vectorLength;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

NATIVE_TEST(theLengthIsThePlainRootWhereverTheSquaresServe) {
    struct Case {
        double x, y;
    } plain[] = {{3, 4}, {-0.1, 0.2}, {1e150, -1e150}, {1e-150, 0}, {1e-153, 1e-153},
                 {0, 0}, {-0.0, 0},   {Inf, 1},        {1, NaN},    {Inf, NaN}};
    for (const Case& c : plain) {
        Length length = of(c.x, c.y);
        CHECK(length.scale == 1.0);
        CHECK(sameBits(length.root, std::sqrt(c.x * c.x + c.y * c.y)));
        double x = c.x, y = c.y, root = length.root;
        bool divided = normalize(x, y);
        CHECK(divided == (root != 0.0));
        if (divided)
            CHECK(sameBits(x, c.x / root) && sameBits(y, c.y / root));
        else
            CHECK(sameBits(x, c.x) && sameBits(y, c.y));
    }
}

NATIVE_TEST(theLengthHoldsWhereTheSquaresOverflowOrLeaveTheNormalRange) {
    struct Case {
        double x, y, length;
    } scaled[] = {
        {1e160, 0, 1e160},       {3e-162, 0, 3e-162},   {1e-170, 0, 1e-170},
        {0, -5e-324, 5e-324},    {3e200, 4e200, 5e200}, {-3e-170, 4e-170, 5e-170},
        {1.5e308, 1.5e308, Inf}, // longer than any double
    };
    for (const Case& c : scaled) {
        Length length = of(c.x, c.y);
        CHECK(length.scale == std::fmax(std::fabs(c.x), std::fabs(c.y)));
        double product = length.scale * length.root;
        CHECK(product == c.length ||
              std::fabs(product - c.length) <= 2 * (std::nextafter(c.length, Inf) - c.length));
        double x = c.x, y = c.y;
        CHECK(normalize(x, y));
        CHECK(std::fabs(std::hypot(x, y) - 1.0) <= 0x1p-52);
    }
    double x = 1e160, y = 0;
    normalize(x, y);
    CHECK(x == 1.0 && y == 0.0);
    x = 3e-162;
    normalize(x, y);
    CHECK(x == 1.0 && y == 0.0);
}
