/*
 * Paints the screens' pictures into one image covering their bounding rectangle, each moved,
 * placed and clipped to its own screen.
 */
#include "ScreenComposer.h"

#include "desktops/BackgroundLayout.h"

#include <QPainter>

namespace mf {

QImage composeScreens(const QList<ScreenPicture>& screens)
{
    QRect all;
    for (const ScreenPicture& s : screens)
        all = all.united(s.geometry);
    if (all.isEmpty())
        return {};
    QImage out(all.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ScreenPicture& s : screens) {
        if (s.picture.isNull() || s.geometry.isEmpty())
            continue;
        // With one screen at x = -1920 and one at 0, they move to 0 and 1920 in the image.
        const QRect screen = s.geometry.translated(-all.topLeft());
        const BackgroundFit fit = s.fit == BackgroundFit::Span ? BackgroundFit::Fill : s.fit;
        p.save();
        // A placement may reach beyond the screen, as Fill does; the clip keeps it off the
        // neighbours.
        p.setClipRect(screen);
        for (const QRectF& r : backgroundPlacement(QSizeF(s.picture.size()), QSizeF(screen.size()), fit))
            p.drawImage(r.translated(screen.topLeft()), s.picture);
        p.restore();
    }
    return out;
}

} // namespace mf
