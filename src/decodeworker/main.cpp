// The picture decode worker. The program starts a few (inside bubblewrap, or
// confined by Landlock alone, or under its own system-call filter where no
// sandbox can run), passes each a picture as a read-only descriptor with the
// size wanted, and maps the pixels it returns in a sealed memory file.
// Whatever a hostile picture does to a decoder here (crash, spin, allocate)
// ends at this process's limits and never reaches the program.

#include "core/NativeFs.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/SealedBytes.h"
#include "decoder/local/formats/ModernFormats.h"
#include "decoder/local/formats/SvgDecode.h"
#include "decodeworker/FrameBatcher.h"
#include "helpers/confined/HelperConfinement.h"
#include "helpers/confined/HelperStartup.h"
#include "helpers/wire/DecodeProtocol.h"
#include "helpers/wire/SocketIo.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf;
using namespace mf::helpers;

namespace {

#ifdef MF_NO_MEMORY_LIMIT
constexpr bool kLimitMemory = false; // a sanitizer's shadow memory cannot live under an address-space limit
#else
constexpr bool kLimitMemory = true;
#endif

// Every decoder's code is mapped before the serving filter forbids new
// executable memory: Qt's format plugins, and (unless the worker serves
// only those) the libraries opened at run time (libheif also loads its own
// plugins when initialised; librsvg its fonts and picture loaders when it
// first draws). Those libraries bring in 31 more, AV1 and HEVC encoders among
// them: a worker for the older formats starts without.
void loadDecoders(bool modern)
{
    for (const char* format : {"jpeg", "gif", "ico", "webp", "tiff", "png", "bmp"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.canRead();
    }
    if (!modern)
        return;
    for (const char* soname : {"libavif.so.15", "libjxl.so.0.7", "libjxl_threads.so.0.7", "libheif.so.1"}) {
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
        if (handle && !std::strcmp(soname, "libheif.so.1")) {
            if (auto init = reinterpret_cast<void* (*)(void*)>(::dlsym(handle, "heif_init")))
                init(nullptr);
        }
    }
    formats::prepareSvgDecoder();
}

// The pixels in a memory file sealed against any change of size or content.
int sealedPixels(const QImage& image)
{
    return sealedFrames({image});
}

DecodeResult decode(int pictureFd, const DecodeRequest& req, bool modern)
{
    struct stat st {};
    if (::fstat(pictureFd, &st) != 0 || !S_ISREG(st.st_mode))
        return Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
    const auto format = PictureFormat(req.format);
    const QSize requested(req.width, req.height);
    const QSize stored(req.storedWidth, req.storedHeight);
    // A picture decoded whole that comes sealed (the bytes the program
    // checked) is decoded where it is, mapped (a sealed file cannot shrink
    // under the mapping), not copied. The others' readers stream it.
    if (formats::isWholeFileFormat(format) && format != PictureFormat::Tiff && !modern)
        return Failure{kComponentMissing, QStringLiteral("This decode worker was started without the AVIF, HEIF, "
                                                         "JPEG XL and SVG decoders.")};
    SealedBytes sealed;
    if (formats::isWholeFileFormat(format) && SealedBytes::mapSealed(pictureFd, req.byteCount, sealed))
        return formats::decodeWholeFile(format, sealed.bytes(), requested, mf::kMaxDecodePixels, req.fit == 1);
    if (formats::isWholeFileFormat(format)) {
        QByteArray bytes(qsizetype(req.byteCount), Qt::Uninitialized);
        if (native::readAt(pictureFd, bytes.data(), bytes.size(), 0) != bytes.size())
            return Failure{kDamagedPicture, QStringLiteral("The picture file is incomplete")};
        return formats::decodeWholeFile(format, bytes, requested, mf::kMaxDecodePixels, req.fit == 1);
    }
    // The others' readers take the file through a mapping: no copy, no
    // system call per few kilobytes. A file cut short under it ends this
    // worker (SIGBUS), which costs that one picture, as any crash here does.
    if (req.byteCount <= 0 || st.st_size < req.byteCount)
        return Failure{kDamagedPicture, QStringLiteral("The picture file is incomplete")};
    void* map = ::mmap(nullptr, std::size_t(req.byteCount), PROT_READ, MAP_PRIVATE, pictureFd, 0);
    if (map == MAP_FAILED) {
        // A file system that maps nothing (some network and user-space
        // ones): the file is read as it comes.
        QFile file;
        if (!file.open(pictureFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
        return local::decodeRaster(file, format, req.imageIndex, stored, requested, req.fit == 1);
    }
    DecodeResult result;
    {
        QByteArray view = QByteArray::fromRawData(static_cast<const char*>(map), qsizetype(req.byteCount));
        QBuffer buffer(&view);
        buffer.open(QIODevice::ReadOnly);
        result = local::decodeRaster(buffer, format, req.imageIndex, stored, requested, req.fit == 1);
    }
    ::munmap(map, std::size_t(req.byteCount));
    return result;
}

bool reply(int socket, const DecodeResult& result)
{
    DecodeReply r;
    int pixels = -1;
    QByteArray description;
    if (isError(result)) {
        r.error = errorOf(result).number ? errorOf(result).number : kDamagedPicture;
        description = errorOf(result).description.toUtf8().left(kMaxDescriptionBytes);
    } else {
        const Picture& picture = pictureOf(result);
        QImage image = picture.image();
        const QImage::Format f = image.format();
        if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        pixels = image.isNull() ? -1 : sealedPixels(image);
        if (pixels < 0) {
            r.error = kOutOfMemory;
        } else {
            r.kind = int(picture.kind());
            r.imageFormat = int(image.format());
            r.width = image.width();
            r.height = image.height();
            r.bytesPerLine = image.width() * 4;
            r.naturalWidth = picture.naturalSize().width();
            r.naturalHeight = picture.naturalSize().height();
        }
    }
    r.descriptionBytes = std::uint32_t(description.size());
    const bool sent =
        sendWithFd(socket, &r, sizeof r, pixels) &&
        (description.isEmpty() || writeAll(socket, description.constData(), std::size_t(description.size())));
    if (pixels >= 0)
        ::close(pixels);
    return sent;
}

} // namespace

int main(int argc, char** argv)
{
    HelperOptions defaults;
    defaults.memoryMiB = 4096;
    defaults.cpuSeconds = 20; // per picture
    // Confined before it reads a byte from the program; where no sandbox
    // runs, under its own system-call filter alone.
    HelperStartup startup(argc, argv,
                          {.program = "marrowfen-decode-worker",
                           .profile = FilterProfile::Decoder,
                           .otherwise = HelperStartup::Confinement::None,
                           .defaults = defaults,
                           .limitMemory = kLimitMemory});
    bool modern = false;
    if (const int status = startup.start([&](const HelperOptions& opt) {
            modern = opt.decoders != "raster";
            loadDecoders(modern);
        });
        status >= 0)
        return status;
    const HelperOptions& opt = startup.options();

    FrameBatcher frames;
    while (true) {
        DecodeRequest req;
        int pictureFd = -1;
        const ssize_t n = receiveWithFd(opt.fd, &req, sizeof req, &pictureFd, 0);
        if (n <= 0)
            return 0; // the program closed its end
        const bool whole =
            n == ssize_t(sizeof req) || readAll(opt.fd, reinterpret_cast<char*>(&req) + n, sizeof req - std::size_t(n));
        if (!whole || req.magic != kDecodeRequestMagic || pictureFd < 0 || req.byteCount < 0 ||
            req.byteCount > (std::int64_t(1) << 30) || req.width < 0 || req.height < 0 || req.width > kMaxDecodeSide ||
            req.height > kMaxDecodeSide || (req.firstFrame >= 0 && (req.maxFrames <= 0 || req.maxBytes <= 0)))
            return 2;
        HelperConfinement::limitCpuForNextPicture(opt.cpuSeconds);
        alarm(unsigned(opt.cpuSeconds + 1));
        if (req.firstFrame >= 0) {
            const bool sent = frames.serve(opt.fd, pictureFd, req);
            alarm(0);
            ::close(pictureFd);
            if (!sent)
                return 0;
            continue;
        }
        const DecodeResult result = decode(pictureFd, req, modern);
        alarm(0);
        ::close(pictureFd);
        if (!reply(opt.fd, result))
            return 0;
    }
}
