/*
 * Has a decode worker draw the SVG's bytes at the exact size asked for; no raster is kept, so each
 * render() decodes afresh, and paint() goes through paintRendered within the metafile limits.
 */
#include "decoder/svg/SvgVectorSource.h"

#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeBudget.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/service/DecodeService.h"
#include "helpers/wire/MetafileProtocol.h"

namespace mf {

SvgVectorSource::SvgVectorSource(std::shared_ptr<DecodeService> service, QByteArray bytes)
    : service_(std::move(service)), bytes_(std::move(bytes))
{
}

QString SvgVectorSource::mimeType() const
{
    // 1f 8b opens a gzip stream, which is what an SVGZ is.
    return bytes_.startsWith("\x1f\x8b") ? QStringLiteral("image/svg+xml-compressed") : QStringLiteral("image/svg+xml");
}

QImage SvgVectorSource::render(const QSize& size) const
{
    // Widened first: 50000 x 50000 would overflow an int.
    if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxDecodePixels)
        return {};
    // The drawing's pixels count in the budget while the worker makes them.
    DecodeBudget::Reservation reservation(DecodeBudget::shared(), qint64(size.width()) * size.height() * 4);
    const DecodeResult r = service_->decodeBytes(bytes_, PictureFormat::Svg, 0, QSize(), size, false);
    // A raster of another size counts as a failure, so callers get exactly size or a null image.
    if (isError(r) || pictureOf(r).image().size() != size)
        return {};
    return pictureOf(r).image();
}

bool SvgVectorSource::paint(QPainter& painter, const QRectF& target) const
{
    return paintRendered(painter, target, wmf::kMaxRenderSide, wmf::kMaxRenderPixels);
}

} // namespace mf
