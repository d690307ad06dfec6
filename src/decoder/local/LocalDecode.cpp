#include "decoder/local/LocalDecode.h"

#include "decoder/local/Picture.h"
#include "decoder/local/formats/BmpBitfields.h"
#include "decoder/local/formats/BmpOs2.h"
#include "decoder/local/formats/DisplayColour.h"
#include "decoder/local/formats/PngTransparency.h"
#include "helpers/wire/DecodeProtocol.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace mf::local {

namespace {

// Room for the largest picture we accept at four bytes a pixel, plus a margin
// for the reader's own conversions.
constexpr int kAllocationLimitMiB = 2048;
const char kJpegCategory[] = "qt.gui.imageio.jpeg";

// The JPEG reader reports a cut-short or corrupt stream only as a warning in its
// logging category, while handing back a full-size image. A decode on this
// thread collects those warnings here; everything else passes on untouched.
struct WarningCapture {
    QStringList jpegWarnings;
};
thread_local WarningCapture* t_capture = nullptr;
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_capture && context.category && qstrcmp(context.category, kJpegCategory) == 0) {
        t_capture->jpegWarnings << message;
        return;
    }
    if (QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, message);
}

void setUpReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kAllocationLimitMiB);
        g_previousHandler.store(qInstallMessageHandler(captureHandler));
    });
}

class CaptureScope {
public:
    CaptureScope() : saved_(t_capture) { t_capture = &capture; }
    ~CaptureScope() { t_capture = saved_; }
    WarningCapture capture;

private:
    WarningCapture* saved_;
};

Failure fail(int number, const char* description)
{
    return Failure{number, QString::fromLatin1(description)};
}

Failure damaged()
{
    return fail(kDamagedPicture, "The picture data is damaged");
}

const char* readerFormat(PictureFormat f)
{
    switch (f) {
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Ico:
        return "ico";
    case PictureFormat::Webp:
        return "webp";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::Jxl:
    case PictureFormat::Tiff:
    case PictureFormat::Svg:
    case PictureFormat::Unknown:
        break;
    }
    return "";
}

bool isRequested(const QSize& s)
{
    return !s.isEmpty();
}

// What reading a picture of this stored size takes, as an upper bound: JPEG
// scales by up to 1/8 while it decodes, the other formats decode whole and are
// scaled afterwards.
} // namespace

qint64 rasterDecodeBytes(PictureFormat format, const QSize& stored, const QSize& requested)
{
    if (!stored.isValid())
        return 0;
    qint64 pixels = qint64(stored.width()) * stored.height();
    if (format == PictureFormat::Jpeg && isRequested(requested)) {
        const qint64 k = std::clamp<qint64>(
            std::min(stored.width() / qMax(1, requested.width()), stored.height() / qMax(1, requested.height())), 1, 8);
        pixels /= k * k;
    }
    if (isRequested(requested))
        pixels += qint64(requested.width()) * requested.height();
    return pixels * 4;
}

namespace {

// A palette shorter than its pixel depth is padded with black: pixels that
// index past the file's colours would otherwise read beyond the colour table
// when the picture is converted or scaled.
void padPalette(QImage& image)
{
    const int depth = image.depth();
    if (depth > 8 || image.colorCount() == 0 || image.colorCount() >= (1 << depth))
        return;
    QList<QRgb> table = image.colorTable();
    table.resize(1 << depth, qRgb(0, 0, 0));
    image.setColorTable(table);
}

std::atomic<qint64> g_decoded{0};

} // namespace

qint64 decodedHere()
{
    return g_decoded.load();
}

void countDecodedHere()
{
    g_decoded.fetch_add(1);
}

DecodeResult decodeRaster(QIODevice& device, PictureFormat format, int imageIndex, const QSize& storedSize,
                          const QSize& requestedOrBox, bool fitInBox)
{
    setUpReaders();
    g_decoded.fetch_add(1);
    CaptureScope scope;
    if (!device.seek(0))
        return fail(kPathFileAccessError, "File cannot be read");
    // The header says whether one of the readers below takes the file; only
    // a 16-bit PNG has its chunks before the pixels looked through.
    const QByteArray head = device.peek(128);
    const bool bitfields = format == PictureFormat::Bmp && formats::BmpBitfields::applies(head);
    const bool os2 = format == PictureFormat::Bmp && formats::BmpOs2::applies(head);
    const std::optional<formats::PngTransparency::Key> deepKey =
        format == PictureFormat::Png && formats::PngTransparency::isDeepGreyOrTruecolour(head)
            ? formats::PngTransparency::deepKey(device.peek(64 * 1024))
            : std::nullopt;
    QImageReader reader(&device, readerFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (format == PictureFormat::Ico && imageIndex > 0) {
        if (reader.imageCount() <= imageIndex || !reader.jumpToImage(imageIndex))
            return damaged();
    }

    QSize stored = reader.size();
    if (!stored.isValid())
        stored = storedSize;
    // An EXIF orientation turned a quarter is applied after decoding, so the
    // decoder is asked for the size as stored.
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize natural = quarterTurn ? stored.transposed() : stored;
    const QSize requestedSize = fitInBox ? Picture::fitInside(natural, requestedOrBox) : requestedOrBox;
    // Only JPEG scales while it decodes; the others are scaled here once their
    // palette is safe to convert.
    if (isRequested(requestedSize) && format == PictureFormat::Jpeg)
        reader.setScaledSize(quarterTurn ? requestedSize.transposed() : requestedSize);

    // The decode budget is held by whoever asked for the decode. BMPs whose
    // channels are bit masks are read here (see BmpBitfields.h).
    QImage image;
    if (bitfields) {
        if (!device.seek(0))
            return fail(kPathFileAccessError, "File cannot be read");
        image = formats::BmpBitfields::decode(device.readAll(), helpers::kMaxDecodePixels);
    } else if (deepKey || os2) {
        // Bytes Qt's reader gets wrong as they are, rewritten for it (see
        // PngTransparency.h and BmpOs2.h).
        if (!device.seek(0))
            return fail(kPathFileAccessError, "File cannot be read");
        const QByteArray bytes = device.readAll();
        const std::optional<QByteArray> rewritten =
            deepKey ? std::optional(formats::PngTransparency::withoutKey(bytes)) : formats::BmpOs2::asWindowsBmp(bytes);
        if (!rewritten)
            return damaged();
        QBuffer plain;
        plain.setData(*rewritten);
        plain.open(QIODevice::ReadOnly);
        QImageReader plainReader(&plain, readerFormat(format));
        plainReader.setAutoTransform(true);
        image = plainReader.read();
        if (deepKey && !image.isNull())
            image = formats::PngTransparency::applied(image, *deepKey);
    } else {
        image = reader.read();
    }
    if (image.isNull())
        return damaged();
    padPalette(image);
    for (const QString& warning : std::as_const(scope.capture.jpegWarnings)) {
        if (isJpegDamageWarning(warning))
            return damaged();
    }
    if (isRequested(requestedSize)) {
        if (image.size() != requestedSize)
            image = Picture::scaledSmoothly(image, requestedSize);
    } else {
        natural = image.size();
    }
    if (!natural.isValid() || natural.isEmpty())
        natural = image.size();
    // A picture with a profile other than sRGB (a Display P3 photo) is shown in sRGB.
    image = toDisplaySrgb(std::move(image));
    return Picture(format == PictureFormat::Ico ? PictureKind::Icon : PictureKind::Raster, std::move(image), natural);
}

} // namespace mf::local
