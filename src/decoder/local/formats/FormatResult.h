#pragma once

#include "decoder/local/DecodeResult.h"
#include "decoder/local/formats/DisplayColour.h"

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
// is asked for; within it, proportions kept, when it has other proportions
// than the picture), converted to sRGB for display. The natural size is the
// decoded picture's, or `natural` where that was decoded from a smaller
// stand-in (an embedded thumbnail).
DecodeResult finishPicture(QImage decoded, const ColourDescription& colour, const QSize& requested,
                           const QSize& natural = QSize());

// A decoded picture made to fit a box: pixels larger than the box scaled down
// with their proportions kept, the natural size unchanged; anything else (a
// failure, a smaller picture) as it is.
DecodeResult fitted(DecodeResult result, const QSize& box);

} // namespace mf::formats
