/*
 * Decodes a picture file through QImageReader and reports a null image as kInvalidPicture; the
 * byte-array variant returns that error for all input.
 */
#include "Decoder.h"

#include <QImageReader>

namespace mf {

DecodeResult Decode(const QString& path, const QSize& requestedSize)
{
    QImageReader reader(path);
    // The scaled size has to be set before read() to take effect.
    if (requestedSize.isValid())
        reader.setScaledSize(requestedSize);
    QImage img = reader.read();
    if (img.isNull())
        return DecodeError{kInvalidPicture, QStringLiteral("Invalid picture")};
    return Picture(PictureKind::Raster, img, reader.size());
}

DecodeResult DecodeBytes(const QByteArray&, const QString&, const QSize&)
{
    return DecodeError{kInvalidPicture, QStringLiteral("Invalid picture")};
}

}  // namespace mf
