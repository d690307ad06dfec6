#include "thumbnails/ThumbnailDecodePool.h"

#include "core/ThreadPriority.h"
#include "decoder/ExifThumbnail.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>

namespace mf {

namespace {

// The format a raster pixmap keeps, so handing the image over costs no conversion.
QImage toPixmapFormat(QImage image)
{
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted)
        image.convertTo(wanted);
    return image;
}

// Pictures of more than this many times their size class's area are cached.
constexpr qint64 kCacheWorthArea = 4;

// Errors that belong to the file's contents, so worth remembering until it changes.
bool isLasting(int number)
{
    return number == kDamagedPicture || number == kInvalidPicture;
}

// What the cache keeps of a decoded picture: its pixels, or a metafile
// rendered afresh to fit the size class.
QImage thumbnailOf(const Picture& picture, const QSize& box)
{
    if (!picture.vectorSource())
        return picture.image();
    return picture.rendered(picture.naturalSize().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
}

ThumbnailResult decodeOne(const Decoder& decoder, const ThumbnailDecodePool::DecodeFunction& decode,
                          const std::shared_ptr<const ThumbnailCache>& cache, ThumbnailCacheWriter& writer, int index,
                          const QString& path, const QSize& size)
{
    ThumbnailResult out;
    out.index = index;
    auto fail = [&out](int number, const QString& description) {
        out.errorNumber = number;
        out.description = description;
    };
    // The cache holds thumbnails up to its largest size class; larger lists
    // decode straight to their size.
    const int side = qMax(size.width(), size.height());
    std::optional<ThumbnailCache::Source> source;
    if (cache && ThumbnailCache::storedSide(side) >= side && !cache->covers(path))
        source = ThumbnailCache::describe(path);
    if (source) {
        int number = 0;
        QString description;
        if (cache->findFailure(*source, &number, &description)) {
            fail(number, description);
            return out;
        }
    }
    // A camera's own thumbnail, where it will do, costs no decode (and is not
    // worth a cache entry).
    if (std::optional<QImage> embedded = EmbeddedThumbnail(decoder, path, size)) {
        out.image = toPixmapFormat(embedded->size() == size
                                       ? *embedded
                                       : embedded->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return out;
    }
    if (source) {
        const QImage cached = cache->find(*source, side);
        if (!cached.isNull()) {
            out.image = toPixmapFormat(
                cached.size() == size ? cached : cached.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            return out;
        }
    }
    const int stored = source ? ThumbnailCache::storedSide(side) : 0;
    const QSize box = source ? QSize(stored, stored) : size;
    const DecodeResult r = decode(path, box);
    if (isError(r)) {
        fail(errorOf(r).number, errorOf(r).description);
        if (source && isLasting(out.errorNumber))
            cache->storeFailure(*source, out.errorNumber, out.description);
        return out;
    }
    const Picture& picture = pictureOf(r);
    QImage image = picture.image().size() == size ? picture.image() : picture.rendered(size);
    if (image.isNull()) {
        fail(kInvalidPicture, QStringLiteral("Invalid picture"));
        if (source)
            cache->storeFailure(*source, out.errorNumber, out.description);
        return out;
    }
    // A picture hardly larger than its thumbnail decodes faster than its
    // thumbnail is written and read back: only larger ones go to the cache.
    const QSize natural = picture.naturalSize();
    if (source && qint64(natural.width()) * natural.height() > kCacheWorthArea * stored * stored)
        writer.offer(cache, *source, thumbnailOf(picture, box), side);
    out.image = toPixmapFormat(std::move(image));
    return out;
}

} // namespace

ThumbnailDecodePool::ThumbnailDecodePool(const Decoder& decoder, QObject* parent)
    : QObject(parent), decoder_(decoder), writer_(std::make_shared<ThumbnailCacheWriter>())
{
    setDecodeFunction({});
    pool_.setMaxThreadCount(maxThreads());
    pool_.setExpiryTimeout(10000);
}

ThumbnailDecodePool::~ThumbnailDecodePool()
{
    batches_.drop();
    pool_.clear();
    pool_.waitForDone();
}

void ThumbnailDecodePool::setDecodeFunction(DecodeFunction decode)
{
    if (!decode)
        decode = [decoder = decoder_](const QString& path, const QSize& box) { return decoder.decodeFit(path, box); };
    decode_ = std::make_shared<const DecodeFunction>(std::move(decode));
}

int ThumbnailDecodePool::maxThreads()
{
    // Three a decode worker (one per core): while one thread reads a
    // worker's reply and scales it, the others have their files checked and
    // their requests ready, so a worker is handed the next the moment it is
    // free. (Measured with bench/ScaleBench on 2,000 files: one a worker
    // 0.82x the bare pool, two 0.88x, three 0.93x, four 0.95x.)
    return 3 * qMax(1, QThread::idealThreadCount());
}

void ThumbnailDecodePool::setThreadCount(int count)
{
    pool_.setMaxThreadCount(qBound(1, count, maxThreads()));
}

void ThumbnailDecodePool::newBatch()
{
    batches_.issue();
    pool_.clear();
    writer_->forgetWritten();
    const QString root = cacheRoot_.value_or(ThumbnailCache::userRoot());
    cache_ = root.isEmpty() ? nullptr : std::make_shared<const ThumbnailCache>(root);
}

void ThumbnailDecodePool::submit(int index, const QString& path, const QSize& size)
{
    // Work of a dropped batch is skipped rather than decoded for nothing.
    runForLatest(
        pool_, this, batches_.current(),
        [decoder = decoder_, decode = decode_, cache = cache_, writer = writer_, index, path, size] {
            // At the workers' own level, never below it: a worker waits for
            // this thread between its reply and its next request.
            lowerThisThreadPriority(BackgroundWork::Ahead);
            return decodeOne(decoder, *decode, cache, *writer, index, path, size);
        },
        [this](const LatestRequest::Ticket&, ThumbnailResult&& result) {
            if (receiver_)
                receiver_(std::move(result));
        });
}

} // namespace mf
