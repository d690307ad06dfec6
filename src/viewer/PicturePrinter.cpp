#include "PicturePrinter.h"

#include "core/Twips.h"
#include "decoder/local/Picture.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace mf::PicturePrinter {

QPointF printableCorner(const QPrinter& printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setMode(QPageLayout::StandardMode);
    layout.setMargins(layout.minimumMargins());
    return layout.paintRectPixels(printer.resolution()).topLeft();
}

bool print(QPrinter& printer, const Picture& picture, int copies)
{
    if (picture.isNull() || copies < 1)
        return false;
    // The printable area is what the printer can reach (its smallest
    // margins), not Qt's default margins: the page is drawn whole, from the
    // paper's corner, and the picture placed from the printable corner.
    const QPointF printable = printableCorner(printer);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // One twip is resolution / 1440 device units.
    const double perTwipX = printer.logicalDpiX() / 1440.0;
    const double perTwipY = printer.logicalDpiY() / 1440.0;
    const QSizeF natural = picture.naturalSizeTwips();
    const QRectF target(printable.x() + kOffsetTwips * perTwipX, printable.y() + kOffsetTwips * perTwipY,
                        natural.width() * perTwipX, natural.height() * perTwipY);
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
