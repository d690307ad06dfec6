#pragma once

#include "decoder/Decoder.h"
#include "decoder/formats/DisplayColour.h"

#include <QImage>
#include <QSize>

namespace mf::formats {

// The failures every format's decoder reports, worded once.
Failure damaged();
Failure incomplete();
Failure tooLarge();
Failure outOfMemory();
// A picture whose decoder is not on this system: names the format and the
// package that brings it, never calls the file damaged.
Failure missingLibrary(const char* format, const char* package);

// The last steps every format shares: scaled to the requested size (when one
// is asked for), converted to sRGB for display, the natural size kept.
DecodeResult finishPicture(QImage decoded, const ColourDescription& colour, const QSize& requested);

// A decoded picture made to fit a box: pixels larger than the box scaled down
// with their proportions kept, the natural size unchanged; anything else (a
// failure, a smaller picture) as it is.
DecodeResult fitted(DecodeResult result, const QSize& box);

} // namespace mf::formats
