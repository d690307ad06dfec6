// The settings conversions: numbers, booleans, 16-bit whole numbers.
#include "core/Settings.h"
#include "core/Twips.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto n = mf::toNumber(text);
    if (n && !std::isfinite(*n))
        std::abort();
    (void)mf::toBoolean(text);
    if (const auto w = mf::toWholeNumber16(text); w && !n)
        std::abort();
    if (n) {
        (void)mf::toInt16Clamped(*n);
        // A number written back reads back as a number.
        if (!mf::toNumber(mf::numberText(*n)))
            std::abort();
    }
    return 0;
}
