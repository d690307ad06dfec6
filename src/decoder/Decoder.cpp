#include "decoder/Decoder.h"

#include "decoder/DamageCheck.h"
#include "decoder/DecodeBudget.h"
#include "decoder/MetafileBackend.h"
#include "decoder/formats/DisplayColour.h"
#include "decoder/formats/ModernFormats.h"
#include "wmfcommon/WmfProtocol.h"

#include "core/NativeFs.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace mf {

namespace {

// Room for the largest picture we accept at four bytes a pixel, plus a margin
// for the reader's own conversions.
constexpr int kAllocationLimitMiB = 2048;
// Files beyond this are refused before anything is read: no picture the
// decoder accepts needs more (a 16000 x 16000 24-bit BMP is 768 MiB).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;
// A metafile goes to the render helper whole, so it is held in memory; the
// helper takes no larger request.
constexpr qint64 kMaxMetafileBytes = wmf::kMaxRequestBytes;
// Enough of the start of a file to tell its format.
constexpr qint64 kHeadBytes = 64;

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
qint64 decodeBytes(PictureFormat format, const QSize& stored, const QSize& requested)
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

DecodeResult decodeRaster(QIODevice& device, PictureFormat format, const PictureCheck& check,
                          const QSize& requestedSize)
{
    CaptureScope scope;
    if (!device.seek(0))
        return fail(kPathFileAccessError, "File cannot be read");
    QImageReader reader(&device, readerFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (format == PictureFormat::Ico && check.imageIndex > 0) {
        if (reader.imageCount() <= check.imageIndex || !reader.jumpToImage(check.imageIndex))
            return damaged();
    }

    QSize stored = reader.size();
    if (!stored.isValid())
        stored = check.size;
    // An EXIF orientation turned a quarter is applied after decoding, so the
    // decoder is asked for the size as stored.
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize natural = quarterTurn ? stored.transposed() : stored;
    // Only JPEG scales while it decodes; the others are scaled here once their
    // palette is safe to convert.
    if (isRequested(requestedSize) && format == PictureFormat::Jpeg)
        reader.setScaledSize(quarterTurn ? requestedSize.transposed() : requestedSize);

    QImage image;
    {
        DecodeBudget::Reservation reservation(DecodeBudget::shared(), decodeBytes(format, stored, requestedSize));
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

// The failure to report when a picture's file could not be opened.
Failure openFailure(native::OpenError error)
{
    switch (error) {
    case native::OpenError::None:
    case native::OpenError::NotFound:
        return fail(kFileNotFound, "File not found");
    case native::OpenError::FolderNotFound:
        return fail(kPathNotFound, "Path not found");
    case native::OpenError::NotAFile:
    case native::OpenError::Unreadable:
        break;
    }
    return fail(kPathFileAccessError, "File cannot be read");
}

DecodeResult decodeDevice(QIODevice& device, qint64 size, const QSize& requestedSize)
{
    setUpReaders();
    if (size <= 0)
        return fail(kDamagedPicture, "The picture file is empty");
    if (size > kMaxFileBytes)
        return fail(kOutOfMemory, "The picture is too large to open");
    if (isRequested(requestedSize) && qint64(requestedSize.width()) * requestedSize.height() > kMaxDecodePixels)
        return fail(kOutOfMemory, "The picture is too large to open");

    const QByteArray head = device.read(kHeadBytes);
    const PictureFormat format = detectFormat(head);
    if (format == PictureFormat::Unknown) {
        if (!looksLikeMetafile(head))
            return fail(kInvalidPicture, "Invalid picture");
        if (size > kMaxMetafileBytes)
            return fail(kOutOfMemory, "The picture is too large to open");
        // The metafile's bytes are held while it renders: they count in the budget.
        DecodeBudget::Reservation reservation(DecodeBudget::shared(), size);
        if (!device.seek(0))
            return fail(kPathFileAccessError, "File cannot be read");
        const QByteArray bytes = device.read(size);
        if (bytes.size() != size)
            return fail(kDamagedPicture, "The picture file is incomplete");
        return decodeMetafile(bytes, requestedSize);
    }

    if (formats::isWholeFileFormat(format))
        return formats::decodeWholeFile(format, device, size, requestedSize, kMaxDecodePixels);

    const PictureCheck check = checkPicture(format, device, size, kMaxDecodePixels);
    switch (check.verdict) {
    case PictureCheck::Verdict::Sound:
        break;
    case PictureCheck::Verdict::Truncated:
        return fail(kDamagedPicture, "The picture file is incomplete");
    case PictureCheck::Verdict::Damaged:
        return damaged();
    case PictureCheck::Verdict::TooLarge:
        return fail(kOutOfMemory, "The picture is too large to open");
    }
    return decodeRaster(device, format, check, requestedSize);
}

} // namespace

DecodeResult DecodeBytes(const QByteArray& bytes, const QSize& requestedSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeDevice(buffer, bytes.size(), requestedSize);
}

DecodeResult Decode(const QString& path, const QSize& requestedSize)
{
    // Through the native layer: the path's exact bytes, so a name that is not
    // UTF-8 opens its own file and not one that looks the same.
    QFile file;
    native::OpenError openError = native::OpenError::None;
    if (!native::openForRead(path, file, &openError))
        return openFailure(openError);
    if (file.size() > kMaxFileBytes)
        return fail(kOutOfMemory, "The picture is too large to open");
    // The picture is read from the file as the decoder goes, never copied whole.
    return decodeDevice(file, file.size(), requestedSize);
}

} // namespace mf
