#pragma once

// The decoder a test program shares, built at its first use as the program
// builds its own: a test that narrows the sandbox (MF_WMF_SANDBOX) or names
// a helper sets the variables before its first picture.

#include "decoder/Decoder.h"

namespace mf::test {

inline const Decoder& decoder()
{
    static const Decoder shared;
    return shared;
}

} // namespace mf::test
