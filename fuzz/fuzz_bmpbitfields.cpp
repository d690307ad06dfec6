// The reader of BMPs whose channels are bit masks, which the decode worker
// runs on every such file.
#include "decoder/formats/BmpBitfields.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!mf::formats::BmpBitfields::applies(bytes))
        return 0;
    constexpr qint64 kMaxPixels = 4LL * 1024 * 1024;
    const QImage image = mf::formats::BmpBitfields::decode(bytes, kMaxPixels);
    if (!image.isNull() && qint64(image.width()) * image.height() > kMaxPixels)
        std::abort();
    return 0;
}
