#pragma once

#include "desktops/BackgroundFit.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace mf {

// Where a picture lands on a screen with a fit, as desktops draw it: the
// rectangles (in the screen's coordinates, from its top left corner) that
// each hold one whole copy of the picture. Fill's copy overflows the screen
// (the overflow is cropped); Tile's copies start at the top left corner and
// cover the screen; Span is Fill over the area given (all screens together).
// Empty for an empty picture or screen.
QList<QRectF> backgroundPlacement(const QSizeF& picture, const QSizeF& screen, BackgroundFit fit);

} // namespace mf
