#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace mf {

class Desktop;

// Where a dialog goes: centred over its owner, pulled inside the screen's right
// and bottom edges, then never left of or above the screen's corner. All in twips.
QPoint centerOverOwnerTwips(const QRectF& ownerOuter, const QSizeF& dialogOuter, const QSizeF& screen);

// Moves the dialog there (its size unchanged).
void CenterOverOwner(QWidget& dialog, const QWidget& owner, const Desktop& desktop);

// A window's outer rectangle (frame included) in twips.
QRectF outerRectTwips(const QWidget& window);

} // namespace mf
