/*
 * Turns a request for a run of animation frames into one reply with the pixels in a single sealed
 * memory file. serve() calls decode(), which takes a matching decoder out of cursors_ or opens a
 * new one, skips to the first wanted frame, makes the batch and puts the decoder back if more
 * frames remain. serve() then has sealedFrames() pack the images, sends the header with the
 * descriptor, and the error text after it. A decoder only moves forward, so a request for an
 * earlier frame starts another one from the file's beginning.
 */
#include "decodeworker/FrameBatcher.h"

#include "core/Errors.h"
#include "core/NativeFs.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"
#include "helpers/wire/SocketIo.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mf {

namespace {

// The decoders kept, and the file bytes they may hold together.
constexpr std::size_t kMaxCursors = 2;
constexpr qint64 kMaxCursorBytes = qint64(512) << 20;

// Device and inode say which file it is; size and both times say it has not changed since. The
// change time also catches a rewrite whose modification time was set back.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool readWhole(int fd, QByteArray& bytes)
{
    return native::readAt(fd, bytes.data(), bytes.size(), 0) == bytes.size();
}

} // namespace

// One animation's decoder and the frame it makes next.
struct FrameBatcher::Cursor {
    // What fstat() gave when the decoder was opened, compared by sameFile() with each later
    // request's picture.
    struct stat file {};
    int format = 0;
    QSize box;
    // The file bytes read for this decoder, which is what counts towards kMaxCursorBytes.
    qint64 bytes = 0;
    std::unique_ptr<FrameSource> source;
    int next = 0;
};

// Constructor and destructor are defined here, after Cursor, because destroying the list of
// unique_ptr needs the complete type, which the header only declares.
FrameBatcher::FrameBatcher() = default;
FrameBatcher::~FrameBatcher() = default;

// What decode() hands to serve(). An early end is not a failure: frames made before it still go
// out, with ended set. frames and delays run in parallel, one delay for each frame.
struct FrameBatcher::Batch {
    Failure failure; // number 0: the frames came
    AnimationInfo info;
    std::vector<QImage> frames;
    std::vector<int> delays;
    bool ended = false;
};

int sealedFrames(const std::vector<QImage>& frames)
{
    const int fd = ::memfd_create("marrowfen-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Rows are packed without padding, so a frame takes width * 4 * height bytes: 100 by 50 pixels
    // make 20,000.
    std::size_t total = 0;
    for (const QImage& f : frames)
        total += std::size_t(f.width()) * 4 * std::size_t(f.height());
    bool ok = ::ftruncate(fd, off_t(total)) == 0;
    for (const QImage& image : frames) {
        const std::size_t line = std::size_t(image.width()) * 4;
        // An image whose rows have no padding is written in one go; otherwise row by row, leaving
        // the padding out, since the reader is told a row is width * 4 bytes.
        if (ok && std::size_t(image.bytesPerLine()) == line) {
            ok = native::writeAll(fd, QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()),
                                                              qsizetype(line * std::size_t(image.height()))));
        } else {
            for (int y = 0; ok && y < image.height(); ++y)
                ok = native::writeAll(fd, QByteArray::fromRawData(reinterpret_cast<const char*>(image.constScanLine(y)),
                                                                  qsizetype(line)));
        }
    }
    // Sealing comes last, since F_SEAL_WRITE would refuse the writes above. F_SEAL_SEAL then fixes
    // the set of seals itself.
    ok = ok && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FrameBatcher::Batch FrameBatcher::decode(int pictureFd, const helpers::DecodeRequest& req)
{
    Batch batch;
    struct stat st {};
    if (::fstat(pictureFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < req.byteCount) {
        batch.failure = Failure{kPathFileAccessError, QStringLiteral("File cannot be read")};
        return batch;
    }
    const QSize box(req.width, req.height);
    // The decoder that left off at or before the first frame wanted, if one
    // was kept; else one from the file's start.
    auto it = std::find_if(cursors_.begin(), cursors_.end(), [&](const std::unique_ptr<Cursor>& c) {
        return sameFile(c->file, st) && c->format == req.format && c->box == box && c->bytes == req.byteCount &&
               c->next <= req.firstFrame;
    });
    // The decoder leaves the list while in use, so each early return below destroys it, and one
    // that failed is not picked up by the next request.
    std::unique_ptr<Cursor> cursor;
    if (it != cursors_.end()) {
        cursor = std::move(*it);
        cursors_.erase(it);
    } else {
        QByteArray bytes(qsizetype(req.byteCount), Qt::Uninitialized);
        if (!readWhole(pictureFd, bytes)) {
            batch.failure = Failure{kDamagedPicture, QStringLiteral("The picture file is incomplete")};
            return batch;
        }
        cursor = std::make_unique<Cursor>();
        cursor->file = st;
        cursor->format = req.format;
        cursor->box = box;
        cursor->bytes = req.byteCount;
        cursor->source = FrameSource::open(bytes, box, kMaxDecodePixels);
        if (!cursor->source) {
            batch.failure = Failure{kInvalidPicture, QStringLiteral("The picture does not animate")};
            return batch;
        }
    }
    batch.info = cursor->source->info();
    while (cursor->next < req.firstFrame && cursor->next < batch.info.frameCount) {
        if (!cursor->source->skip()) {
            batch.ended = true;
            return batch; // the frames wanted are past the last good one
        }
        ++cursor->next;
    }
    // The loop above stopped at the last frame, still short of the first one wanted.
    if (cursor->next < req.firstFrame) {
        batch.ended = true; // asked past the last frame
        return batch;
    }
    const QSize size = FrameSource::frameSize(batch.info.canvas, box);
    const qint64 frameBytes = qint64(size.width()) * size.height() * 4;
    // As many frames as fit the byte cap, but at least one, so a frame larger than the cap still
    // goes out alone. At 1920 by 1080 a frame is 8,294,400 bytes, so a cap of 67,108,864 allows 8.
    // The upper bound also limits how many delays serve() copies into the reply.
    const int wanted = int(
        std::clamp<qint64>(std::min<qint64>(req.maxFrames, req.maxBytes / frameBytes), 1, helpers::kMaxBatchFrames));
    const int last = std::min(batch.info.frameCount, req.firstFrame + wanted);
    QImage::Format format = QImage::Format_Invalid;
    while (cursor->next < last) {
        QImage frame;
        int delay = 0;
        // The reply has one width and height for the whole batch, so a frame of another size ends
        // it just as a failed one does.
        if (!cursor->source->next(frame, delay) || frame.size() != size) {
            batch.ended = true;
            break;
        }
        ++cursor->next;
        // Every frame of a batch in one format, the first one's.
        if (format == QImage::Format_Invalid)
            format = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
                         ? frame.format()
                         : QImage::Format_ARGB32_Premultiplied;
        if (frame.format() != format)
            frame = frame.convertToFormat(format);
        batch.frames.push_back(std::move(frame));
        batch.delays.push_back(std::clamp(delay, 0, 3'600'000));
    }
    // A decoder that ended early or made its last frame has nothing left to give and is dropped,
    // as is one whose file alone exceeds the cap.
    if (!batch.ended && cursor->next < batch.info.frameCount && req.byteCount <= kMaxCursorBytes) {
        // Kept for the next batch; the ones used longest ago go first.
        cursors_.push_front(std::move(cursor));
        // held also counts the decoders erased, so once the cap is passed all older ones go. With
        // 300 MiB in front and 300 MiB behind, held reaches 600 MiB, over 512, and the second is
        // erased. The front one stays, as its size was checked above.
        qint64 held = 0;
        for (auto c = cursors_.begin(); c != cursors_.end();) {
            held += (*c)->bytes;
            if (std::distance(cursors_.begin(), c) >= std::ptrdiff_t(kMaxCursors) || held > kMaxCursorBytes)
                c = cursors_.erase(c);
            else
                ++c;
        }
    }
    return batch;
}

bool FrameBatcher::serve(int socket, int pictureFd, const helpers::DecodeRequest& req)
{
    if (!tuned_) {
        // Frame after frame allocates and frees the same large buffers: kept
        // by the allocator rather than given back and faulted in again each
        // time (a worker that decodes animations decodes nothing else).
        ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
        tuned_ = true;
    }
    const Batch batch = decode(pictureFd, req);
    helpers::FrameBatchReply r;
    QByteArray description;
    // Stays -1 when there are no pixels to send: after a failure, or when the batch is empty.
    int pixels = -1;
    if (batch.failure.number != 0) {
        r.error = batch.failure.number;
        description = batch.failure.description.toUtf8().left(helpers::kMaxDescriptionBytes);
    } else {
        if (!batch.frames.empty()) {
            pixels = sealedFrames(batch.frames);
            if (pixels < 0)
                r.error = kOutOfMemory;
        }
        if (r.error == 0) {
            r.canvasWidth = batch.info.canvas.width();
            r.canvasHeight = batch.info.canvas.height();
            r.frameCount = batch.info.frameCount;
            r.plays = batch.info.plays;
            r.firstFrame = req.firstFrame;
            r.frames = int(batch.frames.size());
            r.ended = batch.ended ? 1 : 0;
            if (!batch.frames.empty()) {
                const QImage& first = batch.frames.front();
                r.imageFormat = int(first.format());
                r.width = first.width();
                r.height = first.height();
                r.bytesPerLine = first.width() * 4;
            }
            std::copy(batch.delays.begin(), batch.delays.end(), r.delays);
        }
    }
    // Tells the receiver how many bytes of text follow the fixed-size reply; 0 means none.
    r.descriptionBytes = std::uint32_t(description.size());
    const bool sent =
        helpers::sendWithFd(socket, &r, sizeof r, pixels) &&
        (description.isEmpty() || helpers::writeAll(socket, description.constData(), std::size_t(description.size())));
    // Closed whether or not the reply was sent; otherwise each batch would leave a descriptor and
    // its memory behind in this process.
    if (pixels >= 0)
        ::close(pixels);
    return sent;
}

} // namespace mf
