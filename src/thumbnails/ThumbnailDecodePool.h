#pragma once

#include "core/LatestRequest.h"
#include "decoder/Decoder.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailCacheWriter.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace mf {

// What a worker made of one file: the picture at the requested size, or the
// decoder's failure.
struct ThumbnailResult {
    int index = -1;
    QImage image;
    int errorNumber = 0; // 0 when the picture decoded
    QString description;
};

// Decodes pictures at thumbnail size on a pool of worker threads, through the
// desktop's shared thumbnail cache: a worker takes a valid cached thumbnail at
// least as large as the list's and scales it down; otherwise it decodes the
// file to the cache's size class, hands that to the cache's writer, and
// scales it to the list's size (stretched, as every list thumbnail is). A failure recorded in the
// cache gives its error again without decoding; a file that fails as damaged
// or as no picture is recorded there. Work belongs
// to a batch; starting a new batch (or dropping the current one) discards the
// earlier batch's queued work, and its late results never reach the receiver.
// Results are delivered on the thread that owns the pool, in completion order.
class ThumbnailDecodePool : public QObject {
    Q_OBJECT
public:
    // Decodes a file to fit a box (proportions kept, never enlarged); the
    // default is the decoder's decodeFit.
    using DecodeFunction = std::function<DecodeResult(const QString& path, const QSize& box)>;
    using Receiver = std::function<void(ThumbnailResult&& result)>;

    // decoder: what decodes by default, and checks a camera's own thumbnail.
    explicit ThumbnailDecodePool(const Decoder& decoder, QObject* parent = nullptr);
    // Drops queued work and waits for the files being decoded now.
    ~ThumbnailDecodePool() override;

    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // The decoder the workers call; the default is the decoder's decodeFit.
    void setDecodeFunction(DecodeFunction decode);
    // The thumbnail cache's folder, read again at each batch: by default the
    // running user's (ThumbnailCache::userRoot()); an empty one turns it off.
    void setCacheRoot(std::optional<QString> root) { cacheRoot_ = std::move(root); }
    int threadCount() const { return pool_.maxThreadCount(); }
    void setThreadCount(int count);
    // The most threads a pool runs (and its default): three a decode worker.
    static int maxThreads();

    // Begins a new batch; everything queued or running for earlier ones is dropped.
    void newBatch();
    // Drops the current batch without beginning another.
    void dropBatch() { newBatch(); }
    // Queues one file of the current batch.
    void submit(int index, const QString& path, const QSize& size);
    // Every thumbnail handed to the cache has been written (or dropped).
    bool cacheWritesDone() const { return writer_->isIdle(); }
    const ThumbnailCacheWriter& cacheWriter() const { return *writer_; }

private:
    const Decoder decoder_;
    QThreadPool pool_;
    LatestRequest batches_;
    std::shared_ptr<const DecodeFunction> decode_;
    std::optional<QString> cacheRoot_;
    std::shared_ptr<const ThumbnailCache> cache_;
    std::shared_ptr<ThumbnailCacheWriter> writer_;
    Receiver receiver_;
};

} // namespace mf
