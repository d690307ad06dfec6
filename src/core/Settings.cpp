/*
 * Supplies default texts and converts between stored text and typed values. toNumber checks the
 * whole shape of a text before converting it. The boolean and 16-bit readers build on it and give
 * nothing when it does.
 */
#include "core/Settings.h"

#include "core/Twips.h"

#include <cmath>

namespace mf {

QString settingDefault(const QString& key)
{
    for (const auto& k : kSettingKeys) {
        if (key == QLatin1String(k.name))
            return QString::fromLatin1(k.defaultText);
    }
    return {};
}

std::optional<double> toNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    const int n = t.size();
    auto isDigit = [&](int at) { return at < n && t[at] >= QLatin1Char('0') && t[at] <= QLatin1Char('9'); };
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so ".5" passes here while "+" and "." do not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-')))
            ++j;
        // An exponent mark needs a digit after it: "1e+" is refused.
        if (!isDigit(j))
            return std::nullopt;
        while (isDigit(j))
            ++j;
        i = j;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A well-formed text can still be too large for a double, as "1e999" is.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> toBoolean(const QString& text)
{
    // The words are compared untrimmed, so " True" is refused, while " 1 " reads as true through
    // toNumber.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto number = toNumber(text))
        return *number != 0.0;
    return std::nullopt;
}

std::optional<std::int16_t> toWholeNumber16(const QString& text)
{
    const auto number = toNumber(text);
    if (!number)
        return std::nullopt;
    return toInt16(*number);
}

QString numberText(double value)
{
    // The bound keeps the cast in range and infinity out of it: 6315.0 gives "6315", while 2.5
    // takes the line below.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

} // namespace mf
