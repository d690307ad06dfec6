#pragma once

// Decoding in the calling process, after the structural checks have passed:
// what the decode worker runs for each request, and what the benchmarks
// compare the service with. The program itself decodes through the decode
// service (see decoder/service/DecodeService.h), never by calling these.

#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"

#include <QSize>

#include <atomic>

class QIODevice;

namespace mf::local {

// Decodes a BMP, GIF, JPEG, ICO, PNG or WebP picture from device (read from
// its start) whose checks found it sound: imageIndex is the icon's image to
// take, storedSize the header's size. requestedSize empty: natural size;
// with fitInBox, the box the picture is fitted in (proportions kept, never
// enlarged), as it is shown, turned by its orientation.
DecodeResult decodeRaster(QIODevice& device, PictureFormat format, int imageIndex, const QSize& storedSize,
                          const QSize& requestedSize, bool fitInBox = false);

// The bytes of memory reading a picture of this stored size takes, as an
// upper bound, for the decode budget.
qint64 rasterDecodeBytes(PictureFormat format, const QSize& stored, const QSize& requested);

// How many pictures this process has decoded itself: the tests show the
// program's count stays at zero.
qint64 decodedHere();
// Counts one more (an animation's frame decoded by FrameSource).
void countDecodedHere();

} // namespace mf::local
