/*
 * Routes five picture formats by their content: the first bytes pick the format, the format picks
 * a structural check, and a sound verdict leads to that format's decoder. decodeChecked is reached
 * through the two decodeWholeFile overloads, which both run the check first. The overload over a
 * device also fetches the bytes and reserves memory in the decode budget; the other works on the
 * bytes it is given and reserves nothing.
 */
#include "decoder/local/formats/ModernFormats.h"

#include "decoder/local/DecodeBudget.h"
#include "decoder/local/formats/AvifDecode.h"
#include "decoder/local/formats/CheckResult.h"
#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/HeifDecode.h"
#include "decoder/local/formats/IsoBmffCheck.h"
#include "decoder/local/formats/JxlCheck.h"
#include "decoder/local/formats/JxlDecode.h"
#include "decoder/local/formats/SvgCheck.h"
#include "decoder/local/formats/SvgDecode.h"
#include "decoder/local/formats/TiffCheck.h"
#include "decoder/local/formats/TiffDecode.h"

#include <QBuffer>

#include <optional>

namespace mf::formats {

// A format added here also needs a case in checkWholeFile and decodeChecked; without one it ends
// as damaged.
bool isWholeFileFormat(PictureFormat format)
{
    return format == PictureFormat::Avif || format == PictureFormat::Heif || format == PictureFormat::Jxl ||
           format == PictureFormat::Tiff || format == PictureFormat::Svg;
}

bool sizedByDecoder(PictureFormat format)
{
    return format == PictureFormat::Svg;
}

// The first match wins, so the order of the tests decides for bytes that more than one would
// accept.
PictureFormat detectWholeFileFormat(QByteArrayView head)
{
    switch (isoFamily(head)) {
    case IsoFamily::Avif:
        return PictureFormat::Avif;
    case IsoFamily::Heif:
        return PictureFormat::Heif;
    case IsoFamily::None:
        break;
    }
    if (isJxl(head))
        return PictureFormat::Jxl;
    if (isTiff(head))
        return PictureFormat::Tiff;
    if (isSvg(head))
        return PictureFormat::Svg;
    return PictureFormat::Unknown;
}

// checkSvg takes no pixel limit because an SVG's size is found by its decoder, which gets the
// limit instead; for TIFF it is the check that gets it and not the decoder.
PictureCheck checkWholeFile(PictureFormat format, QByteArrayView bytes, qint64 maxPixels)
{
    switch (format) {
    case PictureFormat::Avif:
    case PictureFormat::Heif:
        return checkIsoBmff(bytes, maxPixels);
    case PictureFormat::Jxl:
        return checkJxl(bytes, maxPixels);
    case PictureFormat::Tiff:
        return checkTiff(bytes, maxPixels);
    case PictureFormat::Svg:
        return checkSvg(bytes);
    default:
        return formats::checkResult(PictureCheck::Verdict::Damaged);
    }
}

namespace {

DecodeResult decodeChecked(PictureFormat format, QByteArrayView bytes, const QSize& requested, qint64 maxPixels,
                           bool fitInBox)
{
    switch (format) {
    case PictureFormat::Avif:
        return decodeAvif(bytes, requested, maxPixels);
    case PictureFormat::Heif:
        return decodeHeif(bytes, requested, maxPixels);
    case PictureFormat::Jxl:
        return decodeJxl(bytes, requested, maxPixels);
    case PictureFormat::Tiff:
        return decodeTiff(bytes, requested);
    case PictureFormat::Svg:
        return decodeSvg(bytes, requested, fitInBox, maxPixels);
    default:
        return damaged();
    }
}

// No value means that decoding may go on. The return after the switch covers a verdict outside the
// enum.
std::optional<Failure> verdictFailure(const PictureCheck& check)
{
    switch (check.verdict) {
    case PictureCheck::Verdict::Sound:
        return std::nullopt;
    case PictureCheck::Verdict::Truncated:
        return incomplete();
    case PictureCheck::Verdict::Damaged:
        return damaged();
    case PictureCheck::Verdict::TooLarge:
        return tooLarge();
    }
    return damaged();
}

// What decoding takes at most: the whole picture at up to eight bytes a pixel
// (16-bit channels), plus the requested size.
qint64 pixelBytes(const QSize& size, const QSize& requested)
{
    // The cast comes first so that the product is computed in 64 bits. A picture of 4000 by 3000
    // asked for at 400 by 300 counts 96,000,000 + 480,000 bytes; an invalid size counts as 0.
    qint64 bytes = size.isValid() ? qint64(size.width()) * size.height() * 8 : 0;
    if (!requested.isEmpty())
        bytes += qint64(requested.width()) * requested.height() * 4;
    return bytes;
}

} // namespace

DecodeResult decodeWholeFile(PictureFormat format, QByteArrayView bytes, const QSize& requested, qint64 maxPixels,
                             bool fitInBox)
{
    const PictureCheck check = checkWholeFile(format, bytes, maxPixels);
    if (std::optional<Failure> failure = verdictFailure(check))
        return *failure;
    return decodeChecked(format, bytes, requested, maxPixels, fitInBox);
}

DecodeResult decodeWholeFile(PictureFormat format, QIODevice& device, qint64 size, const QSize& requested,
                             qint64 maxPixels, bool fitInBox)
{
    // Bytes already in memory are used where they are; a file is read whole
    // (not mapped: a file cut short by another program while mapped would
    // fault the whole process).
    QByteArrayView bytes;
    // bytes is just a view, so the array it may point into is declared out here to outlive the
    // decoding.
    QByteArray held;
    std::optional<DecodeBudget::Reservation> reading; // the file's bytes, held while it decodes
    // A buffer whose length differs from size takes the reading path instead.
    if (auto* buffer = qobject_cast<QBuffer*>(&device); buffer && buffer->data().size() == size) {
        bytes = QByteArrayView(buffer->data());
    } else {
        // Reserved before the read allocates, and held until the function returns.
        reading.emplace(DecodeBudget::shared(), size);
        if (!device.seek(0))
            return Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
        held = device.read(size);
        if (held.size() != size)
            return incomplete();
        bytes = QByteArrayView(held);
    }

    const PictureCheck check = checkWholeFile(format, bytes, maxPixels);
    if (std::optional<Failure> failure = verdictFailure(check))
        return *failure;
    // Comes after the check because it needs the picture's size; a refused file reserves nothing
    // for pixels.
    DecodeBudget::Reservation reservation(DecodeBudget::shared(), pixelBytes(check.size, requested));
    return decodeChecked(format, bytes, requested, maxPixels, fitInBox);
}

} // namespace mf::formats
