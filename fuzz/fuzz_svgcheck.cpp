// The SVG and SVGZ checks (the prolog walk, the bounded inflation) before
// librsvg sees a file.
#include "decoder/local/formats/SvgCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)mf::isSvg(bytes);
    const mf::PictureCheck c = mf::checkSvg(bytes);
    if (c.verdict == mf::PictureCheck::Verdict::Sound && (bytes.size() > mf::kMaxSvgBytes || !c.size.isEmpty()))
        std::abort();
    return 0;
}
