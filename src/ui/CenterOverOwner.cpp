/*
 * Places a dialog over its owner, reckoning in twips and moving in pixels. CenterOverOwner
 * measures both windows with outerRectTwips, lets centerOverOwnerTwips work out the corner without
 * touching a widget, and converts the result back for the move.
 */
#include "ui/CenterOverOwner.h"

#include "core/Twips.h"
#include "ui/Desktop.h"

#include <QWidget>

namespace mf {

QPoint centerOverOwnerTwips(const QRectF& ownerOuter, const QSizeF& dialogOuter, const QSizeF& screen)
{
    double x = toInt16Clamped((ownerOuter.width() - dialogOuter.width()) / 2 + ownerOuter.left());
    // With a screen 7000 wide, a dialog of 4000 at x = 4000 is pulled back to 3000. One of 9000
    // gets -2000, which the last line turns into 0.
    if (x + dialogOuter.width() > screen.width())
        x = toInt16Clamped(screen.width() - dialogOuter.width());
    double y = toInt16Clamped((ownerOuter.height() - dialogOuter.height()) / 2 + ownerOuter.top());
    if (y + dialogOuter.height() > screen.height())
        y = toInt16Clamped(screen.height() - dialogOuter.height());
    return QPoint(x < 0 ? 0 : static_cast<int>(x), y < 0 ? 0 : static_cast<int>(y));
}

QRectF outerRectTwips(const QWidget& window)
{
    // Before a window is shown it has no frame yet; its geometry is all there is.
    const QRect r = window.isVisible() ? window.frameGeometry() : window.geometry();
    return QRectF(r.x() * kTwipsPerPixel, r.y() * kTwipsPerPixel, r.width() * kTwipsPerPixel,
                  r.height() * kTwipsPerPixel);
}

void CenterOverOwner(QWidget& dialog, const QWidget& owner, const Desktop& desktop)
{
    const QRectF ownerRect = outerRectTwips(owner);
    const QRectF dialogRect = outerRectTwips(dialog);
    const QPoint at = centerOverOwnerTwips(ownerRect, dialogRect.size(), QSizeF(desktop.screenSizeTwips()));
    dialog.move(twipsToPixels(at.x()), twipsToPixels(at.y()));
}

} // namespace mf
