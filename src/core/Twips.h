#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

namespace mf {

// Window geometry is held in twips: 1440 per inch, 15 per device-independent
// pixel at 96 logical dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// Rounds to the nearest whole number, an exact half going to the even
// neighbour ("banker's rounding").
double roundHalfEven(double value);

// roundHalfEven into a signed 16-bit number; nothing when the result does not fit.
std::optional<std::int16_t> toInt16(double value);

// roundHalfEven into a signed 16-bit number, clamped to the 16-bit range.
std::int16_t toInt16Clamped(double value);

inline int twipsToPixels(double twips)
{
    return static_cast<int>(roundHalfEven(twips / kTwipsPerPixel));
}

QRect twipsToPixels(double left, double top, double width, double height);
QSize twipsToPixels(double width, double height);

} // namespace mf
