#include "thumbnails/ThumbnailDecodePool.h"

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

ThumbnailResult decodeOne(const ThumbnailDecodePool::DecodeFunction& decode, int index, const QString& path,
                          const QSize& size)
{
    ThumbnailResult out;
    out.index = index;
    const DecodeResult r = decode(path, size);
    if (isError(r)) {
        out.errorNumber = errorOf(r).number;
        out.description = errorOf(r).description;
        return out;
    }
    const Picture& picture = pictureOf(r);
    QImage image = picture.image().size() == size ? picture.image() : picture.rendered(size);
    if (image.isNull()) {
        out.errorNumber = kInvalidPicture;
        out.description = QStringLiteral("Invalid picture");
        return out;
    }
    out.image = toPixmapFormat(std::move(image));
    return out;
}

} // namespace

ThumbnailDecodePool::ThumbnailDecodePool(QObject* parent)
    : QObject(parent), batch_(std::make_shared<std::atomic<quint64>>(0)),
      decode_(std::make_shared<const DecodeFunction>(
          [](const QString& path, const QSize& size) { return Decode(path, size); }))
{
    pool_.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    pool_.setExpiryTimeout(10000);
}

ThumbnailDecodePool::~ThumbnailDecodePool()
{
    batch_->fetch_add(1);
    pool_.clear();
    pool_.waitForDone();
}

void ThumbnailDecodePool::setDecodeFunction(DecodeFunction decode)
{
    if (!decode)
        decode = [](const QString& path, const QSize& size) { return Decode(path, size); };
    decode_ = std::make_shared<const DecodeFunction>(std::move(decode));
}

void ThumbnailDecodePool::setThreadCount(int count)
{
    pool_.setMaxThreadCount(qBound(1, count, qMax(1, QThread::idealThreadCount())));
}

void ThumbnailDecodePool::newBatch()
{
    batch_->fetch_add(1);
    pool_.clear();
}

void ThumbnailDecodePool::submit(int index, const QString& path, const QSize& size)
{
    const quint64 batch = batch_->load();
    auto current = batch_;
    auto decode = decode_;
    pool_.start([this, batch, current, decode, index, path, size] {
        // Work of a dropped batch is skipped rather than decoded for nothing.
        if (current->load() != batch)
            return;
        ThumbnailResult result = decodeOne(*decode, index, path, size);
        if (current->load() != batch)
            return;
        // The pool waits for its workers before it is destroyed, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, batch, r = std::move(result)]() mutable { deliver(batch, std::move(r)); },
            Qt::QueuedConnection);
    });
}

void ThumbnailDecodePool::deliver(quint64 batch, ThumbnailResult&& result)
{
    if (batch != batch_->load() || !receiver_)
        return;
    receiver_(std::move(result));
}

} // namespace mf
