/*
 * Keeps a metafile's bytes and has the client draw them anew for each requested pixel size, with a
 * null image for failure.
 */
#include "decoder/wmf/WmfVectorSource.h"

#include "decoder/wmf/MetafileClient.h"
#include "helpers/wire/MetafileProtocol.h"

namespace mf::wmf {

WmfVectorSource::WmfVectorSource(std::shared_ptr<MetafileClient> client, QByteArray bytes, QSize naturalSize)
    : client_(std::move(client)), bytes_(std::move(bytes)), naturalSize_(naturalSize)
{
}

QString WmfVectorSource::mimeType() const
{
    return QStringLiteral("image/x-wmf");
}

QImage WmfVectorSource::render(const QSize& size) const
{
    // isEmpty() also catches negative sides; qint64 keeps the product from overflowing int.
    if (size.isEmpty() || size.width() > kMaxRenderSide || size.height() > kMaxRenderSide ||
        qint64(size.width()) * size.height() > kMaxRenderPixels)
        return {};
    HelperResult r = client_->render(bytes_, size);
    // Callers get exactly the size they asked for or nothing.
    if (r.outcome != HelperResult::Outcome::Rendered || r.image.size() != size)
        return {};
    return r.image;
}

bool WmfVectorSource::paint(QPainter& painter, const QRectF& target) const
{
    // Same limits as render(), which returns a null image beyond them.
    return paintRendered(painter, target, kMaxRenderSide, kMaxRenderPixels);
}

} // namespace mf::wmf
