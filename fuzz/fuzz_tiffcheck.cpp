// The TIFF directory, strip and tile checks before Qt's TIFF reader sees a file.
#include "decoder/local/formats/TiffCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)mf::isTiff(bytes);
    constexpr qint64 kBudget = 64LL * 1024 * 1024;
    const mf::PictureCheck c = mf::checkTiff(bytes, kBudget);
    if (c.verdict == mf::PictureCheck::Verdict::Sound &&
        (c.size.isEmpty() || qint64(c.size.width()) * c.size.height() > kBudget))
        std::abort();
    return 0;
}
