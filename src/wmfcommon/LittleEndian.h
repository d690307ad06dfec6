#pragma once

// Metafile fields: little-endian words and double words, read byte by byte so
// that any alignment and any host order give the file's own values.

#include <cstdint>

namespace mf::wmf {

inline std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::int16_t s16(const unsigned char* p)
{
    return std::int16_t(u16(p));
}
inline std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16);
}

} // namespace mf::wmf
