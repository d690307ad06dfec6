/*
 * Keeps a metafile's bytes and turns them into pixels only on demand, through the shared helper
 * pool. paint() maps its target to device pixels, shrinks that size to the render limits, calls
 * render() and stretches the result over the target. render() refuses sizes beyond those limits
 * instead of shrinking them, so a caller with its own size must stay within them.
 */
#include "decoder/wmf/WmfVectorSource.h"

#include "decoder/wmf/WmfHelperPool.h"
#include "wmfcommon/WmfProtocol.h"

#include <QPainter>

#include <cmath>

namespace mf::wmf {

WmfVectorSource::WmfVectorSource(QByteArray bytes, QSize naturalSize)
    : bytes_(std::move(bytes)), naturalSize_(naturalSize)
{
}

QString WmfVectorSource::mimeType() const
{
    return QStringLiteral("image/x-wmf");
}

QImage WmfVectorSource::render(const QSize& size) const
{
    if (size.isEmpty() || size.width() > kMaxRenderSide || size.height() > kMaxRenderSide ||
        qint64(size.width()) * size.height() > kMaxRenderPixels)
        return {};
    HelperResult r = WmfHelperPool::shared().render(bytes_, size);
    // An image of another size counts as a failure too: callers get exactly the size asked for, or
    // a null image.
    if (r.outcome != HelperResult::Outcome::Rendered || r.image.size() != size)
        return {};
    return r.image;
}

QSize WmfVectorSource::devicePixelSize(const QPainter& painter, const QRectF& target)
{
    const QRectF device = painter.deviceTransform().mapRect(target);
    QSize px(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    // A printer page at high resolution can ask for more than one render may
    // hold; the picture is then drawn from the largest render allowed.
    const int side = std::max(px.width(), px.height());
    if (side > kMaxRenderSide)
        px = QSize(std::max(1, px.width() * kMaxRenderSide / side), std::max(1, px.height() * kMaxRenderSide / side));
    const qint64 pixels = qint64(px.width()) * px.height();
    if (pixels > kMaxRenderPixels) {
        // Scaling both sides by the root of limit/pixels scales the area by limit/pixels: at four
        // times the limit, k is 0.5 and each side is halved.
        const double k = std::sqrt(double(kMaxRenderPixels) / double(pixels));
        px = QSize(std::max(1, int(px.width() * k)), std::max(1, int(px.height() * k)));
    }
    return px;
}

bool WmfVectorSource::paint(QPainter& painter, const QRectF& target) const
{
    if (target.isEmpty())
        return false;
    const QImage image = render(devicePixelSize(painter, target));
    if (image.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return true;
}

} // namespace mf::wmf
