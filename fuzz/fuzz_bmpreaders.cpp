// The decode worker's own BMP readers: channel masks, and OS/2 headers
// rewritten for Qt's reader.
#include "decoder/local/formats/BmpBitfields.h"
#include "decoder/local/formats/BmpOs2.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (mf::formats::BmpOs2::applies(bytes)) {
        const auto rewritten = mf::formats::BmpOs2::asWindowsBmp(bytes);
        // Never more than a 40-byte header and a full palette beyond the file.
        if (rewritten && rewritten->size() > qsizetype(size) + 14 + 40 + 256 * 4)
            std::abort();
    }
    if (!mf::formats::BmpBitfields::applies(bytes))
        return 0;
    constexpr qint64 kMaxPixels = 4LL * 1024 * 1024;
    const QImage image = mf::formats::BmpBitfields::decode(bytes, kMaxPixels);
    if (!image.isNull() && qint64(image.width()) * image.height() > kMaxPixels)
        std::abort();
    return 0;
}
