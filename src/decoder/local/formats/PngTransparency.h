#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace mf::formats {

// A 16-bit grey or truecolour PNG's transparent colour (its tRNS chunk),
// applied here: Qt's reader mixes up such a picture's samples (its channels
// come out shuffled and half transparent), while it reads the same file
// without the chunk right.
namespace PngTransparency {

struct Key {
    quint16 red = 0, green = 0, blue = 0; // grey: all three the same
};

// Whether the header (its first 26 bytes) is a 16-bit grey or truecolour
// PNG's: only such a file may need its key applied here.
bool isDeepGreyOrTruecolour(QByteArrayView head);

// The key of a 16-bit grey or truecolour PNG whose first bytes hold its
// header and a tRNS chunk before the image data; none otherwise.
std::optional<Key> deepKey(QByteArrayView head);

// The file without its tRNS chunk (the other chunks as they are).
QByteArray withoutKey(QByteArrayView png);

// The picture with every pixel of the key's colour transparent and every
// other one opaque, at 16 bits a channel.
QImage applied(const QImage& image, const Key& key);

} // namespace PngTransparency

} // namespace mf::formats
