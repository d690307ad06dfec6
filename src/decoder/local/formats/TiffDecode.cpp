/*
 * Decodes a TIFF held in memory through Qt's plugin reader and passes the image to finishPicture,
 * reporting a missing plugin apart from damaged data.
 */
#include "decoder/local/formats/TiffDecode.h"

#include "decoder/local/formats/FormatResult.h"

#include <QBuffer>
#include <QImageReader>

namespace mf::formats {

namespace {

bool haveTiffReader()
{
    // Looked up once, on the first call; later calls reuse the answer.
    static const bool have = QImageReader::supportedImageFormats().contains("tiff");
    return have;
}

} // namespace

DecodeResult decodeTiff(QByteArrayView bytes, const QSize& requested)
{
    if (!haveTiffReader())
        return missingLibrary("TIFF", "qt6-image-formats-plugins");
    // The bytes are read in place, not copied.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return damaged();
    QImageReader reader(&buffer, "tiff");
    // Keeps Qt to the TIFF handler instead of choosing one by content.
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return damaged();
    return finishPicture(std::move(image), ColourDescription{}, requested);
}

} // namespace mf::formats
