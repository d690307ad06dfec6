#include "PicturePrinter.h"

#include "core/Twips.h"
#include "decoder/Picture.h"

#include <QPainter>
#include <QPrinter>

namespace mf::PicturePrinter {

bool print(QPrinter& printer, const Picture& picture, int copies)
{
    if (picture.isNull() || copies < 1)
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is the printable area's corner; one twip is
    // resolution / 1440 device units.
    const double perTwipX = printer.logicalDpiX() / 1440.0;
    const double perTwipY = printer.logicalDpiY() / 1440.0;
    const QSizeF natural = picture.naturalSizeTwips();
    const QRectF target(kOffsetTwips * perTwipX, kOffsetTwips * perTwipY, natural.width() * perTwipX,
                        natural.height() * perTwipY);
    for (int copy = 1; copy <= copies; ++copy) {
        if (copy > 1 && !printer.newPage()) {
            painter.end();
            return false;
        }
        picture.paint(painter, target);
    }
    return painter.end();
}

} // namespace mf::PicturePrinter
