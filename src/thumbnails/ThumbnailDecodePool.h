#pragma once

#include "decoder/Decoder.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace mf {

// What a worker made of one file: the picture at the requested size, or the
// decoder's failure.
struct ThumbnailResult {
    int index = -1;
    QImage image;
    int errorNumber = 0; // 0 when the picture decoded
    QString description;
};

// Decodes pictures at thumbnail size on a pool of worker threads. Work belongs
// to a batch; starting a new batch (or dropping the current one) discards the
// earlier batch's queued work, and its late results never reach the receiver.
// Results are delivered on the thread that owns the pool, in completion order.
class ThumbnailDecodePool : public QObject {
    Q_OBJECT
public:
    using DecodeFunction = std::function<DecodeResult(const QString& path, const QSize& size)>;
    using Receiver = std::function<void(ThumbnailResult&& result)>;

    explicit ThumbnailDecodePool(QObject* parent = nullptr);
    // Drops queued work and waits for the files being decoded now.
    ~ThumbnailDecodePool() override;

    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }
    // The decoder the workers call; the default is mf::Decode.
    void setDecodeFunction(DecodeFunction decode);
    int threadCount() const { return pool_.maxThreadCount(); }
    void setThreadCount(int count);

    // Begins a new batch; everything queued or running for earlier ones is dropped.
    void newBatch();
    // Drops the current batch without beginning another.
    void dropBatch() { newBatch(); }
    // Queues one file of the current batch.
    void submit(int index, const QString& path, const QSize& size);

private:
    void deliver(quint64 batch, ThumbnailResult&& result);

    QThreadPool pool_;
    std::shared_ptr<std::atomic<quint64>> batch_;
    std::shared_ptr<const DecodeFunction> decode_;
    Receiver receiver_;
};

} // namespace mf
