#pragma once

#include "decoder/local/DamageCheck.h"

namespace mf::formats {

// A check's verdict and the size it found (empty when it found none).
inline PictureCheck checkResult(PictureCheck::Verdict verdict, QSize size = {})
{
    PictureCheck check;
    check.verdict = verdict;
    check.size = size;
    return check;
}

} // namespace mf::formats
