#include "decoder/PictureLoader.h"

#include <QMetaObject>

namespace mf {

PictureLoader::PictureLoader(const Decoder& decoder, QObject* parent)
    : QObject(parent), current_(std::make_shared<std::atomic<quint64>>(0)),
      defaultDecode_([decoder](const QString& path, const QSize& box) { return decoder.decodeFit(path, box); }),
      decode_(std::make_shared<const DecodeFunction>(defaultDecode_))
{
    // One decode at a time: a newer request waits at most for the one running.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
}

PictureLoader::~PictureLoader()
{
    current_->store(0);
    pool_.clear();
    pool_.waitForDone();
}

void PictureLoader::setDecodeFunction(DecodeFunction decode)
{
    decode_ = std::make_shared<const DecodeFunction>(decode ? std::move(decode) : defaultDecode_);
}

quint64 PictureLoader::request(const QString& path, const QSize& box)
{
    const quint64 ticket = latest_.issue();
    current_->store(ticket);
    // Queued work of earlier requests is stale: it goes without being decoded.
    pool_.clear();
    auto current = current_;
    auto decode = decode_;
    pool_.start([this, ticket, current, decode, path, box] {
        if (current->load() != ticket)
            return;
        DecodeResult result = (*decode)(path, box);
        if (current->load() != ticket)
            return;
        // The loader waits for its worker before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, ticket, path, r = std::move(result)] { deliver(ticket, path, r); }, Qt::QueuedConnection);
    });
    return ticket;
}

void PictureLoader::cancel()
{
    latest_.drop();
    current_->store(0);
    pool_.clear();
}

void PictureLoader::deliver(quint64 ticket, const QString& path, const DecodeResult& result)
{
    if (latest_.accept(ticket))
        emit loaded(ticket, path, result);
}

} // namespace mf
