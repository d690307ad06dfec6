#include "decoder/PictureLoader.h"

namespace mf {

PictureLoader::PictureLoader(const Decoder& decoder, QObject* parent)
    : QObject(parent), defaultDecode_([decoder](const QString& path, const QSize& box) {
          return box.isEmpty() ? decoder.decode(path) : decoder.decodeFit(path, box);
      }),
      decode_(std::make_shared<const DecodeFunction>(defaultDecode_))
{
    // One decode at a time: a newer request waits at most for the one running.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
}

PictureLoader::~PictureLoader()
{
    latest_.drop();
    pool_.clear();
    pool_.waitForDone();
}

void PictureLoader::setDecodeFunction(DecodeFunction decode)
{
    decode_ = std::make_shared<const DecodeFunction>(decode ? std::move(decode) : defaultDecode_);
}

quint64 PictureLoader::request(const QString& path, const QSize& box)
{
    const LatestRequest::Ticket ticket = latest_.issue();
    // Queued work of earlier requests is stale: it goes without being decoded.
    pool_.clear();
    runForLatest(
        pool_, this, ticket, [decode = decode_, path, box] { return (*decode)(path, box); },
        [this, path](const LatestRequest::Ticket& t, const DecodeResult& result) {
            if (latest_.accept(t))
                emit loaded(t.value(), path, result);
        });
    return ticket.value();
}

void PictureLoader::cancel()
{
    latest_.drop();
    pool_.clear();
}

} // namespace mf
