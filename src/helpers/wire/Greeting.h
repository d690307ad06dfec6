#pragma once

// What every confined helper (the metafile helper, a decode worker) says
// first over its socket, once confined and ready: the program gives it no
// work unless the greeting names the confinement its sandbox promises.

#include <cstdint>

namespace mf::helpers {

constexpr std::uint32_t kHelloMagic = 0x48574D46; // "FMWH": the helper is ready

constexpr std::int32_t kHelloFiltered = 1 << 0; // the serving system-call filter holds
constexpr std::int32_t kHelloLandlock = 1 << 1; // Landlock holds

// The helper's exit status when it could not confine itself as asked.
constexpr int kHelperUnconfined = 3;

struct HelloHeader {
    std::uint32_t magic = kHelloMagic;
    std::int32_t flags = 0;
    std::int32_t landlockAbi = 0;
};

} // namespace mf::helpers
