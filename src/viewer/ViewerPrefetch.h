#pragma once

#include "decoder/PictureLoader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <functional>

#include <memory>
#include <optional>

namespace mf {

// Decodes the viewer's neighbours (the files Next and Back step onto) ahead,
// on worker threads of the lowest priority, so a step onto one shows at once.
// Each comes with the picture already as the viewer will paint it (at the
// size and screen density the viewer's rules will give it, in the screen's
// own pixel format), so the step is a swap and a paint with no scaling or
// conversion on the window's thread. Holds at most the files last wanted
// (two), each with the time and size it was read at: a file changed since is
// decoded afresh rather than shown stale. Pictures larger together than a
// budget of bytes are not held: stepping onto one decodes it then.
class ViewerPrefetch : public QObject {
    Q_OBJECT
public:
    // decoder: what decodes by default.
    explicit ViewerPrefetch(const Decoder& decoder, QObject* parent = nullptr);
    // Waits for the decodes running now; their results are dropped.
    ~ViewerPrefetch() override;

    // The decoder (tests count or slow it); the default decodes the whole file.
    void setDecodeFunction(PictureLoader::DecodeFunction decode);

    // The size in device pixels a decoded picture will be painted at (an
    // empty size: as the picture's own pixels); called on a worker.
    using PaintSize = std::function<QSize(const Picture& picture)>;
    // A neighbour as decoded, and as it will be painted (a null image when
    // no painting size was known).
    struct Prepared {
        Picture picture;
        QImage painted;
    };

    // The files to hold decoded; every other one held or queued is let go.
    void want(const QStringList& paths, PaintSize paintSize = {});
    // The decoded picture of this file when it is held and unchanged; it is
    // no longer held after.
    std::optional<Prepared> take(const QString& path);
    int heldCount() const { return int(held_.size()); }
    qint64 heldBytes() const { return heldBytes_; }
    // What the held pictures may take together (the default: a few large photographs).
    void setBudget(qint64 bytes) { budgetBytes_ = bytes; }
    bool isIdle() const { return running_.isEmpty(); }

signals:
    // A wanted file has been decoded and is held.
    void held(const QString& path);

private:
    struct Stamp {
        qint64 mtimeNs = -1;
        qint64 size = -1;
        bool operator==(const Stamp&) const = default;
    };
    struct Held {
        Prepared prepared;
        Stamp stamp;
        qint64 bytes = 0;
    };
    static Stamp stampOf(const QString& path);
    void arrive(const QString& path, const Stamp& stamp, DecodeResult&& result, QImage&& painted);
    void release(Held&& held);

    QThreadPool pool_;
    QStringList wanted_;
    QHash<QString, Held> held_;
    QSet<QString> running_; // queued or decoding
    qint64 heldBytes_ = 0;
    qint64 budgetBytes_;
    PictureLoader::DecodeFunction wholeDecode_;
    std::shared_ptr<const PictureLoader::DecodeFunction> decode_;
};

} // namespace mf
