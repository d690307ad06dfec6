#include "Decoder.h"

#include <QImageReader>

namespace mf {

DecodeResult DecodeFit(const QString& path, const QSize& box)
{
    if (box.isEmpty())
        return Decode(path);
    // The header gives the size without decoding; a format whose size the
    // reader cannot tell (a metafile) decodes as it is and renders at any size.
    QImageReader probe(path);
    QSize natural = probe.size();
    if (!natural.isValid())
        return Decode(path);
    if (probe.transformation() & QImageIOHandler::TransformationRotate90)
        natural.transpose();
    const QSize fit = natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (fit.width() >= natural.width() || fit.height() >= natural.height())
        return Decode(path);
    return Decode(path, fit);
}

} // namespace mf
