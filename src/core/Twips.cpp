/*
 * Rounds floating-point lengths to whole numbers; the 16-bit and pixel conversions go through
 * roundHalfEven, so they treat halves alike.
 */
#include "core/Twips.h"

#include <cmath>
#include <limits>

namespace mf {

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double floorValue = std::floor(value);
    const double diff = value - floorValue;
    if (diff < 0.5)
        return floorValue;
    if (diff > 0.5)
        return floorValue + 1.0;
    // An exact half: 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor is -3, which is odd, so the
    // result is -2.
    return std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
}

std::optional<std::int16_t> toInt16(double value)
{
    const double r = roundHalfEven(value);
    // The range is tested after rounding: 32767.4 fits as 32767, while 32767.5 becomes 32768 and
    // yields nothing.
    if (!std::isfinite(r) || r < std::numeric_limits<std::int16_t>::min() ||
        r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::int16_t toInt16Clamped(double value)
{
    // NaN would fail both range comparisons and reach the cast, which is undefined for it;
    // infinities are clamped.
    if (std::isnan(value))
        return 0;
    const double r = roundHalfEven(value);
    if (r < std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    if (r > std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(r);
}

QRect twipsToPixels(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QSize twipsToPixels(double width, double height)
{
    return QSize(twipsToPixels(width), twipsToPixels(height));
}

} // namespace mf
