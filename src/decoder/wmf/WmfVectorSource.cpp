#include "decoder/wmf/WmfVectorSource.h"

#include "decoder/wmf/WmfHelperPool.h"
#include "wmfcommon/WmfProtocol.h"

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
    if (r.outcome != HelperResult::Outcome::Rendered || r.image.size() != size)
        return {};
    return r.image;
}

bool WmfVectorSource::paint(QPainter& painter, const QRectF& target) const
{
    return paintRendered(painter, target, kMaxRenderSide, kMaxRenderPixels);
}

} // namespace mf::wmf
