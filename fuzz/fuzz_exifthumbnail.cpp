// The walk over a JPEG's first bytes that finds a camera's EXIF thumbnail,
// which the program runs itself, on every JPEG a thumbnail build meets.
#include "decoder/ExifThumbnail.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)mf::MayCarryExif(head.first(std::min<qsizetype>(head.size(), 4096)));
    if (const std::optional<mf::EmbeddedJpeg> found = mf::FindEmbeddedJpeg(head, QSize(8, 8))) {
        // What it found lies within what it was given.
        const char* begin = found->bytes.data();
        if (begin < head.data() || begin + found->bytes.size() > head.data() + head.size() || found->frame.isEmpty() ||
            found->orientation < 1 || found->orientation > 8)
            std::abort();
    }
    return 0;
}
