// The HEIF/AVIF box walk that runs before any byte reaches libheif or libavif.
#include "decoder/local/formats/IsoBmffCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)mf::isoFamily(bytes);
    constexpr qint64 kBudget = 64LL * 1024 * 1024;
    const mf::PictureCheck c = mf::checkIsoBmff(bytes, kBudget);
    // A size it reports is one the budget allows.
    if (c.size.isValid() && (c.size.isEmpty() || qint64(c.size.width()) * c.size.height() > kBudget))
        std::abort();
    return 0;
}
