#include "decoder/service/DecodeService.h"

#include "core/ThreadPriority.h"

#include "core/NativeFs.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/formats/ModernFormats.h"
#include "helpers/wire/DecodeProtocol.h"
#include "helpers/wire/SocketIo.h"

#include <QFile>
#include <QImage>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

using helpers::Clock;

std::atomic<bool> g_inProcess{false};

// The decode a worker runs, here: what the benchmarks compare the service with.
DecodeResult decodeInProcess(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                             const QSize& requested, bool fitInBox)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        return Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
    if (formats::isWholeFileFormat(format))
        return formats::decodeWholeFile(format, file, size, requested, helpers::kMaxDecodePixels, fitInBox);
    return local::decodeRaster(file, format, imageIndex, stored, requested, fitInBox);
}

Failure fail(int number, const QString& description)
{
    return Failure{number, description};
}

// The failures a worker may report; anything else is a malformed reply.
bool knownFailure(int number)
{
    switch (number) {
    case kOutOfMemory:
    case kPathFileAccessError:
    case kInvalidPicture:
    case kDamagedPicture:
    case kComponentMissing:
        return true;
    default:
        return false;
    }
}

QString describe(int number)
{
    switch (number) {
    case kOutOfMemory:
        return QStringLiteral("The picture is too large to open");
    case kPathFileAccessError:
        return QStringLiteral("File cannot be read");
    case kInvalidPicture:
        return QStringLiteral("Invalid picture");
    default:
        return QStringLiteral("The picture data is damaged");
    }
}

// Closes a reply's memory file, if one came, when the talk ends.
struct FdCloser {
    int& fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What follows a reply's header: its description, then its error if it names
// one. Malformed: the reply is not to be trusted; Failed: `*failure` holds the
// worker's error; Fine: no error, the pixels' memory file came with it.
enum class ReplyTail { Malformed, Failed, Fine };

ReplyTail readReplyTail(int socket, std::uint32_t descriptionBytes, int error, int memfd, Clock::time_point deadline,
                        Failure* failure)
{
    if (descriptionBytes > helpers::kMaxDescriptionBytes)
        return ReplyTail::Malformed;
    QByteArray description(qsizetype(descriptionBytes), Qt::Uninitialized);
    int stray = -1;
    if (descriptionBytes > 0 &&
        !helpers::receiveUntil(socket, description.data(), std::size_t(description.size()), deadline, &stray))
        return ReplyTail::Malformed;
    if (stray >= 0) {
        ::close(stray);
        return ReplyTail::Malformed;
    }
    if (error == 0)
        return ReplyTail::Fine;
    if (!knownFailure(error) || memfd >= 0)
        return ReplyTail::Malformed;
    // Only a missing library's message (which names what to install) is the
    // worker's own words; the others are the program's.
    *failure = fail(error, error == kComponentMissing ? QString::fromUtf8(description) : describe(error));
    return ReplyTail::Failed;
}

bool allowedImageFormat(int f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

void unmapPixels(void* info)
{
    auto* mapping = static_cast<std::pair<void*, std::size_t>*>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

// Pixels up to this size (a 4K screen's worth, and more) are read into this
// process's own memory, which its allocator hands out again warm, and the
// memory file is gone before the picture is used: its pages are never
// faulted in, nor freed, on the thread that paints (a 1920x1080 picture took
// 9 ms more to show when mapped). Larger ones are mapped, not copied (a copy
// of 6000x4000 cost more than it saved), and the mapping is filled in here,
// so the painter takes no page faults (a step onto a prefetched one took
// 3.3 ms, now 1.2 ms).
constexpr std::size_t kCopyLimit = std::size_t(64) << 20;

// Closes memory files on a thread of its own. The last close of a file
// frees its pages (1.5 ms for a 1920x1080 picture's), which whoever waits
// for the picture need not wait for.
class LateCloser {
public:
    static void close(int fd)
    {
        static LateCloser* const closer = new LateCloser; // never destroyed: requests may come until the end
        {
            std::lock_guard lock(closer->mutex_);
            closer->fds_.push_back(fd);
        }
        closer->wake_.notify_one();
    }

private:
    LateCloser()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        std::vector<int> closing;
        while (true) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !fds_.empty(); });
                closing.swap(fds_);
            }
            for (const int fd : closing)
                ::close(fd);
            closing.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> fds_;
};

// Below this, a memory file is closed at once: handing it over costs more.
constexpr std::size_t kLateCloseBytes = std::size_t(1) << 20;

// The worker's pixels, once the memory file is shown sealed and of the size
// the reply promised: read into this process's memory, or mapped (see
// kCopyLimit). A large file read is left to the LateCloser (memfd becomes -1).
QImage mapPixels(int& memfd, const helpers::DecodeReply& r, QString* why)
{
    constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    const int seals = ::fcntl(memfd, F_GET_SEALS);
    if (seals < 0 || (seals & kNeeded) != kNeeded) {
        *why = QStringLiteral("the pixels were not sealed");
        return {};
    }
    const std::size_t bytes = std::size_t(r.bytesPerLine) * std::size_t(r.height);
    struct stat st {};
    if (::fstat(memfd, &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) != bytes) {
        *why = QStringLiteral("the pixels' size does not match the reply");
        return {};
    }
    // Where this process has no memory for a copy, the pixels are mapped.
    if (QImage image = bytes <= kCopyLimit ? QImage(r.width, r.height, QImage::Format(r.imageFormat)) : QImage();
        !image.isNull() && std::size_t(image.sizeInBytes()) == bytes) {
        if (native::readAt(memfd, reinterpret_cast<char*>(image.bits()), qint64(bytes), 0) != qint64(bytes)) {
            *why = QStringLiteral("the pixels could not be read");
            return {};
        }
        if (bytes >= kLateCloseBytes) {
            LateCloser::close(memfd);
            memfd = -1;
        }
        return image;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, memfd, 0);
    if (p == MAP_FAILED) {
        *why = QStringLiteral("the pixels could not be mapped");
        return {};
    }
    auto* mapping = new std::pair<void*, std::size_t>(p, bytes);
    QImage image(static_cast<const uchar*>(p), r.width, r.height, r.bytesPerLine, QImage::Format(r.imageFormat),
                 unmapPixels, mapping);
    if (image.isNull())
        unmapPixels(mapping);
    return image;
}

// One memory file's mapping, shared by the frames that point into it and
// let go with the last of them.
struct SharedMapping {
    void* start;
    std::size_t bytes;
    ~SharedMapping() { ::munmap(start, bytes); }
};

void releaseFrame(void* info)
{
    delete static_cast<std::shared_ptr<SharedMapping>*>(info);
}

// Maps a batch's frames once the memory file is shown sealed and of the size
// the reply promised, each frame a view into the one mapping.
std::vector<QImage> mapFrames(int memfd, const helpers::FrameBatchReply& r)
{
    constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    const int seals = ::fcntl(memfd, F_GET_SEALS);
    const std::size_t frameBytes = std::size_t(r.bytesPerLine) * std::size_t(r.height);
    const std::size_t bytes = frameBytes * std::size_t(r.frames);
    struct stat st {};
    if (seals < 0 || (seals & kNeeded) != kNeeded || ::fstat(memfd, &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) != bytes)
        return {};
    // Populated at once: every frame is painted, and one call maps its pages
    // faster than a fault for each.
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, memfd, 0);
    if (p == MAP_FAILED)
        return {};
    const std::shared_ptr<SharedMapping> mapping(new SharedMapping{p, bytes});
    std::vector<QImage> frames;
    for (int i = 0; i < r.frames; ++i) {
        auto* hold = new std::shared_ptr<SharedMapping>(mapping);
        QImage frame(static_cast<const uchar*>(p) + frameBytes * std::size_t(i), r.width, r.height, r.bytesPerLine,
                     QImage::Format(r.imageFormat), releaseFrame, hold);
        if (frame.isNull()) {
            releaseFrame(hold);
            return {};
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The longest a frame's delay may be, in milliseconds (a GIF's is at most ten
// and a bit minutes).
constexpr int kMaxFrameDelayMs = 3'600'000;
// The most frames an animation may say it has.
constexpr int kMaxAnimationFrames = 1 << 20;

// Animations' frames, AVIF and JPEG XL ones too: one worker, so that each
// batch finds the decoder the one before left off (see
// decodeworker/FrameBatcher.h).
helpers::WorkerPool::Config framesConfig(helpers::WorkerPool::Config config)
{
    config.maxHelpers = 1;
    return config;
}

} // namespace

// BMP, GIF, JPEG, ICO, PNG and WebP stills: workers started with Qt's
// format plugins alone, which start in two thirds of the time and memory.
helpers::WorkerPool::Config rasterConfig(helpers::WorkerPool::Config config)
{
    config.arguments.push_back("--decoders=raster");
    return config;
}

DecodeService::DecodeService(helpers::WorkerPool::Config config, std::shared_ptr<helpers::SandboxChoice> choice)
    : pool_(rasterConfig(config), choice), wholePool_(config, choice), framesPool_(framesConfig(config), choice)
{
}

DecodeService::~DecodeService()
{
    if (warming_.joinable())
        warming_.join();
}

void DecodeService::warmUp()
{
    if (warming_.joinable())
        return;
    warming_ = std::thread([this] {
        lowerThisThreadPriority(BackgroundWork::Ahead);
        pool_.warm(std::max(1, QThread::idealThreadCount()));
    });
}

QString DecodeService::defaultWorkerPath()
{
    return helpers::WorkerPool::findProgram("MF_DECODE_WORKER", QStringLiteral("marrowfen-decode-worker"),
                                            QStringLiteral(MF_BUILD_DECODE_WORKER));
}

helpers::WorkerPool::Config DecodeService::defaultConfig()
{
    helpers::WorkerPool::Config c;
    c.helperPath = defaultWorkerPath();
    c.name = QStringLiteral("decode worker");
    c.doing = QStringLiteral("pictures are decoded");
    c.notDoing = QStringLiteral("pictures are not decoded");
    c.profile = helpers::FilterProfile::Decoder;
    c.serveUnsandboxed = true;
    c.maxHelpers = std::max(1, QThread::idealThreadCount());
    c.memoryMiB = 4096;
    c.cpuSeconds = 20;
    c.wallLimit = std::chrono::milliseconds(30000);
    return c;
}

void DecodeService::setInProcessForBenchmarks(bool inProcess)
{
    g_inProcess = inProcess;
}

DecodeResult DecodeService::decodeBytes(const QByteArray& bytes, PictureFormat format, int imageIndex,
                                        const QSize& stored, const QSize& requested, bool fitInBox)
{
    const int fd = ::memfd_create("marrowfen-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return fail(kOutOfMemory, QStringLiteral("The picture is too large to open"));
    const bool ok = ::ftruncate(fd, off_t(bytes.size())) == 0 && native::writeAll(fd, bytes) &&
                    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    DecodeResult r = ok ? decode(fd, bytes.size(), format, imageIndex, stored, requested, fitInBox)
                        : DecodeResult(fail(kOutOfMemory, QStringLiteral("The picture is too large to open")));
    ::close(fd);
    return r;
}

namespace {

// A reply's pixels fit the size asked for, or the picture's size as its
// checks found it when its own size was asked (either way up: an
// orientation may turn it). A worker taken over by a hostile file gets no
// more of this process's memory than the picture it was given could.
bool fitsWhatWasAsked(const QSize& reply, const QSize& stored, const QSize& asked)
{
    const QSize limit = !asked.isEmpty()    ? asked
                        : !stored.isEmpty() ? stored
                                            : QSize(helpers::kMaxDecodeSide, helpers::kMaxDecodeSide);
    return (reply.width() <= limit.width() && reply.height() <= limit.height()) ||
           (reply.width() <= limit.height() && reply.height() <= limit.width());
}

} // namespace

DecodeResult DecodeService::decode(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                                   const QSize& requested, bool fitInBox)
{
    // Only a file's bytes go to a worker: never a pipe, a device or a socket.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size < 0)
        return fail(kPathFileAccessError, QStringLiteral("File cannot be read"));
    if (g_inProcess.load(std::memory_order_relaxed))
        return decodeInProcess(fd, size, format, imageIndex, stored, requested, fitInBox);

    helpers::DecodeRequest req;
    req.format = int(format);
    req.imageIndex = imageIndex;
    req.storedWidth = stored.isValid() ? stored.width() : 0;
    req.storedHeight = stored.isValid() ? stored.height() : 0;
    req.width = requested.isEmpty() ? 0 : std::clamp(requested.width(), 0, helpers::kMaxDecodeSide);
    req.height = requested.isEmpty() ? 0 : std::clamp(requested.height(), 0, helpers::kMaxDecodeSide);
    req.fit = fitInBox && (!formats::isWholeFileFormat(format) || formats::sizedByDecoder(format)) ? 1 : 0;
    req.byteCount = size;

    DecodeResult result = fail(kDamagedPicture, QStringLiteral("The picture data is damaged"));
    const auto talk = [&](int socket, Clock::time_point deadline) {
        if (!helpers::sendWithFd(socket, &req, sizeof req, fd)) {
            result = fail(kDamagedPicture, QStringLiteral("The picture could not be decoded: its decoder stopped"));
            return false;
        }
        helpers::DecodeReply r{};
        r.magic = 0;
        int memfd = -1;
        const bool got = helpers::receiveUntil(socket, &r, sizeof r, deadline, &memfd, true);
        const FdCloser closer{memfd};
        if (!got) {
            result =
                fail(kDamagedPicture, Clock::now() >= deadline
                                          ? QStringLiteral("The picture took too long to decode")
                                          : QStringLiteral("The picture could not be decoded: its decoder stopped"));
            return false;
        }
        const auto malformed = [&] {
            result = fail(kDamagedPicture, QStringLiteral("The picture could not be decoded: its decoder misbehaved"));
            return false;
        };
        if (r.magic != helpers::kDecodeReplyMagic)
            return malformed();
        Failure failure;
        switch (readReplyTail(socket, r.descriptionBytes, r.error, memfd, deadline, &failure)) {
        case ReplyTail::Malformed:
            return malformed();
        case ReplyTail::Failed:
            result = failure;
            return true;
        case ReplyTail::Fine:
            break;
        }
        const bool sane = memfd >= 0 && (r.kind == int(PictureKind::Raster) || r.kind == int(PictureKind::Icon)) &&
                          allowedImageFormat(r.imageFormat) && r.width > 0 && r.height > 0 &&
                          r.width <= helpers::kMaxDecodeSide && r.height <= helpers::kMaxDecodeSide &&
                          fitsWhatWasAsked(QSize(r.width, r.height), stored, QSize(req.width, req.height)) &&
                          std::int64_t(r.width) * r.height <= helpers::kMaxDecodePixels &&
                          r.bytesPerLine == r.width * 4 && r.naturalWidth > 0 && r.naturalHeight > 0 &&
                          r.naturalWidth <= helpers::kMaxDecodeSide && r.naturalHeight <= helpers::kMaxDecodeSide;
        if (!sane)
            return malformed();
        QString why;
        QImage image = mapPixels(memfd, r, &why);
        if (image.isNull())
            return malformed();
        result = Picture(PictureKind(r.kind), std::move(image), QSize(r.naturalWidth, r.naturalHeight));
        return true;
    };
    QString error;
    bool noSandbox = false;
    helpers::WorkerPool& pool = formats::isWholeFileFormat(format) ? wholePool_ : pool_;
    if (!pool.exchange(talk, &error, &noSandbox))
        return fail(kComponentMissing,
                    QStringLiteral("Pictures cannot be decoded: the decode worker did not start (%1). Reinstall the "
                                   "Marrowfen Browser.")
                        .arg(error));
    return result;
}

FrameBatch DecodeService::decodeFrames(int fd, qint64 size, PictureFormat format, const QSize& box, int firstFrame,
                                       int maxFrames, qint64 maxBytes)
{
    FrameBatch batch;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size < 0 || firstFrame < 0 || maxFrames <= 0 ||
        maxBytes <= 0) {
        batch.failure = fail(kPathFileAccessError, QStringLiteral("File cannot be read"));
        return batch;
    }
    helpers::DecodeRequest req;
    req.format = int(format);
    req.width = box.isEmpty() ? 0 : std::clamp(box.width(), 0, helpers::kMaxDecodeSide);
    req.height = box.isEmpty() ? 0 : std::clamp(box.height(), 0, helpers::kMaxDecodeSide);
    req.byteCount = size;
    req.firstFrame = firstFrame;
    req.maxFrames = std::min(maxFrames, helpers::kMaxBatchFrames);
    req.maxBytes = maxBytes;
    const QSize asked(req.width, req.height);

    const auto talk = [&](int socket, Clock::time_point deadline) {
        const auto stopped = [&] {
            batch.failure =
                fail(kDamagedPicture, Clock::now() >= deadline
                                          ? QStringLiteral("The animation took too long to decode")
                                          : QStringLiteral("The animation could not be decoded: its decoder stopped"));
            return false;
        };
        if (!helpers::sendWithFd(socket, &req, sizeof req, fd))
            return stopped();
        helpers::FrameBatchReply r{};
        r.magic = 0;
        int memfd = -1;
        const bool got = helpers::receiveUntil(socket, &r, sizeof r, deadline, &memfd);
        const FdCloser closer{memfd};
        if (!got)
            return stopped();
        const auto malformed = [&] {
            batch.failure =
                fail(kDamagedPicture, QStringLiteral("The animation could not be decoded: its decoder misbehaved"));
            return false;
        };
        if (r.magic != helpers::kFrameBatchMagic)
            return malformed();
        switch (readReplyTail(socket, r.descriptionBytes, r.error, memfd, deadline, &batch.failure)) {
        case ReplyTail::Malformed:
            return malformed();
        case ReplyTail::Failed:
            return true;
        case ReplyTail::Fine:
            break;
        }
        // The animation as a whole, and the batch within it and within what
        // was asked.
        const QSize canvas(r.canvasWidth, r.canvasHeight);
        const bool animation = r.frameCount >= 2 && r.frameCount <= kMaxAnimationFrames && r.plays >= 0 &&
                               r.canvasWidth > 0 && r.canvasHeight > 0 && r.canvasWidth <= helpers::kMaxDecodeSide &&
                               r.canvasHeight <= helpers::kMaxDecodeSide &&
                               std::int64_t(r.canvasWidth) * r.canvasHeight <= helpers::kMaxDecodePixels;
        if (!animation || r.firstFrame != firstFrame || r.frames < 0 || r.frames > req.maxFrames ||
            std::int64_t(r.firstFrame) + r.frames > r.frameCount || (r.ended != 0 && r.ended != 1) ||
            (r.frames == 0 && r.ended == 0) || (r.frames == 0) != (memfd < 0))
            return malformed();
        for (int i = 0; i < helpers::kMaxBatchFrames; ++i)
            if (r.delays[i] < 0 || r.delays[i] > kMaxFrameDelayMs || (i >= r.frames && r.delays[i] != 0))
                return malformed();
        if (r.frames > 0) {
            // Every frame at the size the box makes of the canvas, and more
            // than one only within the bytes asked for.
            const QSize size = FrameSource::frameSize(canvas, asked);
            const std::int64_t frameBytes = std::int64_t(r.bytesPerLine) * r.height;
            if (QSize(r.width, r.height) != size || !allowedImageFormat(r.imageFormat) ||
                r.bytesPerLine != r.width * 4 || (r.frames > 1 && frameBytes * r.frames > maxBytes))
                return malformed();
            batch.frames = mapFrames(memfd, r);
            if (batch.frames.empty())
                return malformed();
        }
        batch.info.frameCount = r.frameCount;
        batch.info.canvas = canvas;
        batch.info.plays = r.plays;
        batch.firstFrame = r.firstFrame;
        batch.delays.assign(r.delays, r.delays + r.frames);
        batch.ended = r.ended == 1;
        return true;
    };
    QString error;
    bool noSandbox = false;
    if (!framesPool_.exchange(talk, &error, &noSandbox))
        batch.failure = fail(kComponentMissing,
                             QStringLiteral("Animations cannot be decoded: the decode worker did not start (%1). "
                                            "Reinstall the Marrowfen Browser.")
                                 .arg(error));
    if (batch.failure.number != 0)
        batch.frames.clear();
    return batch;
}

} // namespace mf
