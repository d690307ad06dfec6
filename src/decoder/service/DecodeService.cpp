#include "decoder/service/DecodeService.h"

#include "decoder/LocalDecode.h"
#include "decoder/formats/ModernFormats.h"
#include "wmfcommon/DecodeProtocol.h"
#include "wmfcommon/WmfProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

using Clock = wmf::WmfHelperPool::Clock;

std::atomic<bool> g_inProcess{false};

// The decode a worker runs, here: what the benchmarks compare the service with.
DecodeResult decodeInProcess(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                             const QSize& requested)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        return Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
    if (formats::isWholeFileFormat(format))
        return formats::decodeWholeFile(format, file, size, requested, wmf::kMaxDecodePixels);
    return local::decodeRaster(file, format, imageIndex, stored, requested);
}

Failure fail(int number, const QString& description)
{
    return Failure{number, description};
}

bool waitReadable(int fd, Clock::time_point deadline)
{
    while (true) {
        // Rounded up: the wait ends at the deadline, not just before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 0)
            return n > 0;
    }
}

// Receives exactly size bytes by the deadline, and the descriptor sent with
// them (closed by the caller; -1 when none). blockFirst, for a reply's
// header: its first receive blocks (the pool's sockets time out at the
// wall-clock limit, which the deadline is, counted from the request): a
// header comes in one piece, in one call, with no poll before it. Anything
// else is waited for by the deadline itself.
bool receiveUntil(int socket, char* p, std::size_t size, int* fd, Clock::time_point deadline, bool blockFirst = false)
{
    bool first = blockFirst;
    while (size > 0) {
        const ssize_t n = wmf::receiveWithFd(socket, p, size, fd, first ? 0 : MSG_DONTWAIT);
        first = false;
        if (n > 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (n == 0)
            return false; // the worker went away
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!waitReadable(socket, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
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

bool readWhole(int fd, char* p, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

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
QImage mapPixels(int& memfd, const wmf::DecodeReply& r, QString* why)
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
        if (!readWhole(memfd, reinterpret_cast<char*>(image.bits()), bytes)) {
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

} // namespace

DecodeService::DecodeService(wmf::WmfHelperPool::Config config) : pool_(std::move(config)) {}

QString DecodeService::defaultWorkerPath()
{
    const QByteArray env = qgetenv("MF_DECODE_WORKER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList candidates = {
        dir + QStringLiteral("/marrowfen-decode-worker"),
        dir + QStringLiteral("/../libexec/marrowfen-browser/marrowfen-decode-worker"),
        dir + QStringLiteral("/../lib/marrowfen-browser/marrowfen-decode-worker"),
    };
#ifdef MF_BUILD_DECODE_WORKER
    // Tests and benchmarks run from the build tree, away from the program.
    candidates << QStringLiteral(MF_BUILD_DECODE_WORKER);
#endif
    for (const QString& c : std::as_const(candidates)) {
        if (QFileInfo(c).isExecutable())
            return QDir::cleanPath(c);
    }
    return QDir::cleanPath(candidates.first());
}

wmf::WmfHelperPool::Config DecodeService::defaultConfig()
{
    using Sandbox = wmf::WmfHelperPool::Sandbox;
    wmf::WmfHelperPool::Config c;
    c.helperPath = defaultWorkerPath();
    c.name = QStringLiteral("decode worker");
    c.doing = QStringLiteral("pictures are decoded");
    c.profile = wmf::FilterProfile::Decoder;
    c.serveUnsandboxed = true;
    c.maxHelpers = std::max(1, QThread::idealThreadCount());
    c.memoryMiB = 4096;
    c.cpuSeconds = 20;
    c.wallLimit = std::chrono::milliseconds(30000);
    QByteArray only = qgetenv("MF_DECODE_SANDBOX");
    if (only.isEmpty())
        only = qgetenv("MF_WMF_SANDBOX");
    if (only == "landlock")
        c.sandboxes = {Sandbox::Landlock};
    else if (only == "none")
        c.sandboxes = {};
    return c;
}

void DecodeService::setInProcessForBenchmarks(bool inProcess)
{
    g_inProcess = inProcess;
}

DecodeService& DecodeService::shared()
{
    static DecodeService service(defaultConfig());
    return service;
}

DecodeResult DecodeService::decodeBytes(const QByteArray& bytes, PictureFormat format, int imageIndex,
                                        const QSize& stored, const QSize& requested)
{
    const int fd = ::memfd_create("marrowfen-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return fail(kOutOfMemory, QStringLiteral("The picture is too large to open"));
    std::size_t done = 0;
    bool ok = ::ftruncate(fd, off_t(bytes.size())) == 0;
    while (ok && done < std::size_t(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size()) - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    ok = ok && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    DecodeResult r = ok ? decode(fd, bytes.size(), format, imageIndex, stored, requested)
                        : DecodeResult(fail(kOutOfMemory, QStringLiteral("The picture is too large to open")));
    ::close(fd);
    return r;
}

DecodeResult DecodeService::decode(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                                   const QSize& requested)
{
    // Only a file's bytes go to a worker: never a pipe, a device or a socket.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size < 0)
        return fail(kPathFileAccessError, QStringLiteral("File cannot be read"));
    if (g_inProcess.load(std::memory_order_relaxed))
        return decodeInProcess(fd, size, format, imageIndex, stored, requested);

    wmf::DecodeRequest req;
    req.format = int(format);
    req.imageIndex = imageIndex;
    req.storedWidth = stored.isValid() ? stored.width() : 0;
    req.storedHeight = stored.isValid() ? stored.height() : 0;
    req.width = requested.isEmpty() ? 0 : std::clamp(requested.width(), 0, wmf::kMaxDecodeSide);
    req.height = requested.isEmpty() ? 0 : std::clamp(requested.height(), 0, wmf::kMaxDecodeSide);
    req.byteCount = size;

    DecodeResult result = fail(kDamagedPicture, QStringLiteral("The picture data is damaged"));
    const auto talk = [&](int socket, Clock::time_point deadline) {
        if (!wmf::sendWithFd(socket, &req, sizeof req, fd)) {
            result = fail(kDamagedPicture, QStringLiteral("The picture could not be decoded: its decoder stopped"));
            return false;
        }
        wmf::DecodeReply r{};
        r.magic = 0;
        int memfd = -1;
        const bool got = receiveUntil(socket, reinterpret_cast<char*>(&r), sizeof r, &memfd, deadline, true);
        struct Closer {
            int& fd;
            ~Closer()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } closer{memfd};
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
        if (r.magic != wmf::kDecodeReplyMagic || r.descriptionBytes > wmf::kMaxDescriptionBytes)
            return malformed();
        QByteArray description(qsizetype(r.descriptionBytes), Qt::Uninitialized);
        int stray = -1;
        if (r.descriptionBytes > 0 &&
            !receiveUntil(socket, description.data(), std::size_t(description.size()), &stray, deadline))
            return malformed();
        if (stray >= 0) {
            ::close(stray);
            return malformed();
        }
        if (r.error != 0) {
            if (!knownFailure(r.error) || memfd >= 0)
                return malformed();
            // Only a missing library's message (which names what to install)
            // is the worker's own words; the others are the program's.
            result = fail(r.error, r.error == kComponentMissing ? QString::fromUtf8(description) : describe(r.error));
            return true;
        }
        const bool sane = memfd >= 0 && (r.kind == int(PictureKind::Raster) || r.kind == int(PictureKind::Icon)) &&
                          allowedImageFormat(r.imageFormat) && r.width > 0 && r.height > 0 &&
                          r.width <= wmf::kMaxDecodeSide && r.height <= wmf::kMaxDecodeSide &&
                          std::int64_t(r.width) * r.height <= wmf::kMaxDecodePixels && r.bytesPerLine == r.width * 4 &&
                          r.naturalWidth > 0 && r.naturalHeight > 0 && r.naturalWidth <= wmf::kMaxDecodeSide &&
                          r.naturalHeight <= wmf::kMaxDecodeSide;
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
    if (!pool_.exchange(talk, &error, &noSandbox))
        return fail(kComponentMissing,
                    QStringLiteral("Pictures cannot be decoded: the decode worker did not start (%1). Reinstall the "
                                   "Marrowfen Browser.")
                        .arg(error));
    return result;
}

} // namespace mf
