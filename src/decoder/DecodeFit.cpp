#include "decoder/Decoder.h"

#include "core/NativeFs.h"

#include <QFile>
#include <QImageReader>

namespace mf {

DecodeResult DecodeFit(const QString& path, const QSize& box)
{
    if (box.isEmpty())
        return Decode(path);
    // The header gives the size without decoding; a format whose size the
    // reader cannot tell (a metafile) decodes as it is and renders at any size.
    QFile file;
    if (!native::openForRead(path, file))
        return Decode(path); // which reports why
    QImageReader probe(&file);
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
