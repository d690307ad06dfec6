#pragma once

#include <QPointF>

class QPrinter;

namespace mf {

class Picture;

// Prints a picture at its natural size with its top-left corner 100 twips right
// of and below the printable area's corner, one page per copy.
namespace PicturePrinter {

// Twips from the printable area's corner to the picture's.
inline constexpr double kOffsetTwips = 100;

// The printable area's top-left corner in the printer's device units from the
// paper's corner: the printer's smallest margins, whatever margins are set.
QPointF printableCorner(const QPrinter& printer);

// Prints in full-page mode. False when nothing could be printed (no picture, no copies, the printer would
// not start) or a page could not be started; pages already drawn stay drawn.
bool print(QPrinter& printer, const Picture& picture, int copies);

} // namespace PicturePrinter

} // namespace mf
