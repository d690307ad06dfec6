#include "decoder/Decoder.h"

#include "core/NativeFs.h"
#include "decoder/DamageCheck.h"
#include "decoder/OpenedDecode.h"
#include "decoder/formats/ModernFormats.h"

#include <QFile>
#include <QImageReader>

namespace mf {

namespace {

// The reader for the file's first bytes, so the probe asks one plugin rather
// than every plugin Qt has (which takes a lock shared by all threads).
QByteArray formatOf(QIODevice& device)
{
    const QByteArray head = device.peek(4);
    if (head.startsWith("\xff\xd8"))
        return "jpeg";
    if (head.startsWith("\x89PNG"))
        return "png";
    if (head.startsWith("GIF8"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    if (head == QByteArray("\0\0\1\0", 4))
        return "ico";
    return {};
}

} // namespace

DecodeResult DecodeFit(const QString& path, const QSize& box)
{
    if (box.isEmpty())
        return Decode(path);
    // The file is opened once: the size probed is the size of the picture
    // decoded. The header gives the size without decoding; a format whose
    // size the reader cannot tell (a metafile) decodes as it is and renders
    // at any size.
    QFile file;
    if (!native::openForRead(path, file))
        return Decode(path); // which reports why
    const QByteArray format = formatOf(file);
    // AVIF, HEIF, JPEG XL and TIFF: the size comes from their checks, and
    // their worker fits them.
    if (format.isEmpty() && formats::isWholeFileFormat(detectFormat(file.peek(64))))
        return DecodeOpened(file, QSize(), box);
    QImageReader probe(&file, format);
    probe.setAutoDetectImageFormat(format.isEmpty());
    QSize natural = probe.size();
    if (!natural.isValid())
        return DecodeOpened(file, QSize(), QSize());
    if (probe.transformation() & QImageIOHandler::TransformationRotate90)
        natural.transpose();
    const QSize fit = natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (fit.width() >= natural.width() || fit.height() >= natural.height())
        return DecodeOpened(file, QSize(), QSize());
    return DecodeOpened(file, fit, QSize());
}

} // namespace mf
