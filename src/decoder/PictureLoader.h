#pragma once

#include "core/LatestRequest.h"
#include "decoder/Decoder.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace mf {

// Decodes one picture at a time off the user-interface thread, the latest
// request winning: a request made while another is decoding makes the
// earlier one's result stale, and a stale result is never delivered. Results
// arrive on the loader's own thread through the `loaded` signal.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    // Decodes a file: to fit a box when it is not empty, else whole.
    using DecodeFunction = std::function<DecodeResult(const QString& path, const QSize& box)>;

    // decoder: what decodes by default.
    explicit PictureLoader(const Decoder& decoder, QObject* parent = nullptr);
    // Waits for the decode running now; its result is dropped.
    ~PictureLoader() override;

    // The decoder (tests slow it down); the default is decodeFit, or decode for an empty box.
    void setDecodeFunction(DecodeFunction decode);

    // Asks for a picture; returns the request's ticket.
    quint64 request(const QString& path, const QSize& box = QSize());
    // Gives up the request awaited: nothing is delivered until the next.
    void cancel();
    // A request is awaiting its result.
    bool isPending() const { return latest_.pending(); }

signals:
    // The result of the latest request.
    void loaded(quint64 ticket, const QString& path, const mf::DecodeResult& result);

private:
    QThreadPool pool_;
    LatestRequest latest_;
    DecodeFunction defaultDecode_;
    std::shared_ptr<const DecodeFunction> decode_;
};

} // namespace mf
