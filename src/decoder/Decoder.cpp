#include "decoder/Decoder.h"

#include "decoder/MetafileBackend.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeBudget.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/SealedBytes.h"
#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/ModernFormats.h"
#include "decoder/local/formats/SvgDecode.h"
#include "decoder/service/DecodeService.h"
#include "decoder/svg/SvgVectorSource.h"
#include "decoder/wmf/MetafileClient.h"
#include "helpers/pool/SandboxChoice.h"
#include "helpers/wire/MetafileProtocol.h"

#include "core/NativeFs.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <optional>

namespace mf {

namespace {

// Files beyond this are refused before anything is read: no picture the
// decoder accepts needs more (a 16000 x 16000 24-bit BMP is 768 MiB).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;
// A metafile goes to the render helper whole, so it is held in memory; the
// helper takes no larger request.
constexpr qint64 kMaxMetafileBytes = wmf::kMaxRequestBytes;
// Enough of the start of a file to tell its format.
constexpr qint64 kHeadBytes = 64;

Failure fail(int number, const char* description)
{
    return Failure{number, QString::fromLatin1(description)};
}

Failure damaged()
{
    return fail(kDamagedPicture, "The picture data is damaged");
}

bool isRequested(const QSize& s)
{
    return !s.isEmpty();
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
    case native::OpenError::DanglingLink:
        return fail(kFileNotFound, "File not found: the link points to a file that is not there");
    case native::OpenError::NotAFile:
    case native::OpenError::Unreadable:
        break;
    }
    return fail(kPathFileAccessError, "File cannot be read");
}

// Whether a picture's bytes are read once, into a sealed memory file that is
// checked and then decoded: the formats decoded whole, whose checks read
// every byte and whose libraries are the newest. A JPEG's or GIF's damage
// check streams through the file and its worker reads the file again:
// copying those into a memory file first halved the speed of a thumbnail
// build of 1920x1080 photographs (0.37x the bare decoding pool, against
// 0.91x reading twice).
bool readOnce(PictureFormat format)
{
    return formats::isWholeFileFormat(format);
}

} // namespace

// Where the checked picture goes to be decoded: a decode worker, reading the
// file's own descriptor, or (for bytes in memory) a sealed memory file.
struct Decoder::Source {
    int fd = -1; // the open file; -1 for bytes
    const QByteArray* bytes = nullptr;
};

Decoder::Decoder()
{
    // One choice of sandbox for every helper, unless the tests narrow the
    // decode workers' apart.
    const QByteArray wmfOnly = qgetenv("MF_WMF_SANDBOX");
    QByteArray decodeOnly = qgetenv("MF_DECODE_SANDBOX");
    if (decodeOnly.isEmpty())
        decodeOnly = wmfOnly;
    auto choice = std::make_shared<helpers::SandboxChoice>(helpers::SandboxChoice::narrowedTo(wmfOnly));
    auto decodeChoice = helpers::SandboxChoice::narrowedTo(decodeOnly) == choice->candidates()
                            ? choice
                            : std::make_shared<helpers::SandboxChoice>(helpers::SandboxChoice::narrowedTo(decodeOnly));
    service_ = std::make_shared<DecodeService>(DecodeService::defaultConfig(), decodeChoice);
    metafiles_ = std::make_shared<wmf::MetafileClient>(wmf::MetafileClient::defaultConfig(), choice);
}

Decoder::Decoder(std::shared_ptr<DecodeService> service, std::shared_ptr<wmf::MetafileClient> metafiles)
    : service_(std::move(service)), metafiles_(std::move(metafiles))
{
}

DecodeResult Decoder::decodeDevice(QIODevice& device, const Source& source, qint64 size, const QSize& requestedSize,
                                   const QSize& fitBox) const
{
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
        return decodeMetafile(metafiles_, bytes, requestedSize);
    }

    // Every picture is checked here, before any decoder sees a byte of it.
    PictureCheck check;
    const bool whole = formats::isWholeFileFormat(format);
    SealedBytes sealed;
    std::optional<DecodeBudget::Reservation> reading; // a whole file's bytes, held while it is checked
    if (source.bytes) {
        check = checkPicture(format, QByteArrayView(*source.bytes), kMaxDecodePixels);
    } else if (readOnce(format)) {
        reading.emplace(DecodeBudget::shared(), size);
        switch (SealedBytes::copyFile(source.fd, size, sealed)) {
        case SealedBytes::Status::Ok:
            break;
        case SealedBytes::Status::Short:
            return fail(kDamagedPicture, "The picture file is incomplete");
        case SealedBytes::Status::Failed:
            return fail(kOutOfMemory, "Out of memory");
        }
        check = checkPicture(format, sealed.bytes(), kMaxDecodePixels);
    } else {
        check = checkPicture(format, source.fd, size, kMaxDecodePixels);
    }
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
    // A picture is fitted in its worker, which sends only the fitted pixels
    // back: one decoded whole to the size its checks found (its worker may
    // take an embedded thumbnail of that size), the others (and an SVG) by
    // the size and orientation their reader finds there.
    const bool fitInWorker =
        (!whole || formats::sizedByDecoder(format)) && !fitBox.isEmpty() && !isRequested(requestedSize);
    const QSize requested = fitInWorker                  ? fitBox
                            : whole && !fitBox.isEmpty() ? Picture::fitInside(check.size, fitBox)
                                                         : requestedSize;
    // The pixels the worker makes, and the bytes held for it, count in this
    // process's budget while it works: one reservation, never one held while
    // waiting for another. A picture fitted by its orientation is reckoned
    // either way up.
    reading.reset();
    const qint64 pixelBytes =
        formats::sizedByDecoder(format) ? formats::svgDrawnBytes(fitInWorker ? fitBox : requested)
        : fitInWorker
            ? std::max(local::rasterDecodeBytes(format, check.size, Picture::fitInside(check.size, fitBox)),
                       local::rasterDecodeBytes(format, check.size,
                                                Picture::fitInside(check.size.transposed(), fitBox).transposed()))
            : local::rasterDecodeBytes(whole ? PictureFormat::Png : format, check.size, requested);
    DecodeBudget::Reservation reservation(DecodeBudget::shared(), (sealed.fd() >= 0 ? size : 0) + pixelBytes);
    // To the worker: the file's own descriptor, the sealed copy checked, or
    // (for bytes in memory) a sealed memory file of them.
    const int fd = sealed.fd() >= 0 ? sealed.fd() : source.fd;
    DecodeResult result =
        fd >= 0 ? service_->decode(fd, size, format, check.imageIndex, check.size, requested, fitInWorker)
                : service_->decodeBytes(*source.bytes, format, check.imageIndex, check.size, requested, fitInWorker);
    if (format == PictureFormat::Svg && !isError(result)) {
        // Drawn afresh at each size it is shown at, from the bytes checked.
        const Picture& drawn = pictureOf(result);
        QByteArray bytes = source.bytes ? *source.bytes : sealed.bytes().toByteArray();
        return Picture(std::make_shared<SvgVectorSource>(service_, std::move(bytes)), drawn.naturalSize(),
                       drawn.image());
    }
    return fitBox.isEmpty() ? result : formats::fitted(std::move(result), fitBox);
}

DecodeResult Decoder::decodeBytes(const QByteArray& bytes, const QSize& requestedSize) const
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeDevice(buffer, Source{-1, &bytes}, bytes.size(), requestedSize);
}

DecodeResult Decoder::decodeOpened(QFile& file, const QSize& requestedSize, const QSize& fitBox) const
{
    if (!file.seek(0))
        return fail(kPathFileAccessError, "File cannot be read");
    return decodeDevice(file, Source{file.handle(), nullptr}, file.size(), requestedSize, fitBox);
}

DecodeResult Decoder::decode(const QString& path, const QSize& requestedSize) const
{
    // Through the native layer: the path's exact bytes, so a name that is not
    // UTF-8 opens its own file and not one that looks the same.
    QFile file;
    native::OpenError openError = native::OpenError::None;
    if (!native::openForRead(path, file, &openError))
        return openFailure(openError);
    return decodeOpened(file, requestedSize, QSize());
}

DecodeResult Decoder::decodeFit(const QString& path, const QSize& box) const
{
    if (box.isEmpty())
        return decode(path);
    // The file is opened once: the picture checked is the picture decoded,
    // and its worker fits it by the size and orientation it reads there (a
    // metafile decodes as it is and renders at any size).
    QFile file;
    if (!native::openForRead(path, file))
        return decode(path); // which reports why
    return decodeOpened(file, QSize(), box);
}

} // namespace mf
