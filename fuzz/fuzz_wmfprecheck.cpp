// The metafile checks that run in the program's own process before a file is
// handed to the helper.
#include "decoder/MetafileBackend.h"
#include "wmfcommon/WmfPrecheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool looks = mf::wmf::looksLikeWmf(data, size);
    const mf::wmf::PrecheckResult r = mf::wmf::precheckWmf(data, size);
    if (r.status == mf::wmf::PrecheckStatus::Ok) {
        if (!looks || r.recordsEnd > size)
            std::abort();
        // A placeable header gives the natural size, always within the cap; a
        // standard one leaves it to the player.
        if (r.placeable && (r.naturalWidth <= 0 || r.naturalHeight <= 0 || r.naturalWidth > mf::wmf::kMaxNaturalSide ||
                            r.naturalHeight > mf::wmf::kMaxNaturalSide))
            std::abort();
    }
    (void)mf::looksLikeMetafile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
