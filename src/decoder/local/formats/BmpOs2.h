#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace mf::formats {

// BMPs with an OS/2 header (12 bytes, or OS/2 2.x's 16 or 64), rewritten
// with the Windows header Qt's reader knows best: it takes an OS/2 file's
// palette as 256 entries and its pixels as starting right after them, so a
// file with fewer colours (as most OS/2 2.x files have) came out in other
// colours or shifted.
namespace BmpOs2 {

// Whether the file's header is one of those, with a palette (1 to 8 bits).
bool applies(QByteArrayView head);

// The same picture with a 40-byte header and a palette of the colours the
// file holds (their count from the header, or from where the pixels start);
// none for a damaged header.
std::optional<QByteArray> asWindowsBmp(QByteArrayView bmp);

} // namespace BmpOs2

} // namespace mf::formats
