#pragma once

#include "decoder/PictureLoader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace mf {

// Decodes the viewer's neighbours (the files Next and Back step onto) ahead,
// on worker threads, so a step onto one shows at once. Holds at most the
// files last wanted (two), each with the time and size it was read at: a file
// changed since is decoded afresh rather than shown stale.
class ViewerPrefetch : public QObject {
    Q_OBJECT
public:
    explicit ViewerPrefetch(QObject* parent = nullptr);
    // Waits for the decodes running now; their results are dropped.
    ~ViewerPrefetch() override;

    // The decoder (tests count or slow it); the default decodes the whole file.
    void setDecodeFunction(PictureLoader::DecodeFunction decode);

    // The files to hold decoded; every other one held or queued is let go.
    void want(const QStringList& paths);
    // The decoded picture of this file when it is held and unchanged; it is
    // no longer held after.
    std::optional<Picture> take(const QString& path);
    int heldCount() const { return int(held_.size()); }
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
        Picture picture;
        Stamp stamp;
    };
    static Stamp stampOf(const QString& path);
    void arrive(const QString& path, const Stamp& stamp, DecodeResult&& result);

    QThreadPool pool_;
    QStringList wanted_;
    QHash<QString, Held> held_;
    QSet<QString> running_; // queued or decoding
    std::shared_ptr<const PictureLoader::DecodeFunction> decode_;
};

} // namespace mf
