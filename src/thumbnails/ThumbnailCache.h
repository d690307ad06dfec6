#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace mf {

// The desktop's shared thumbnail cache (the freedesktop.org Thumbnail Managing
// Standard): $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/ hold
// PNGs named after the MD5 of the file's URI, each carrying the URI and the
// file's modification time (and size) it was made from. File managers read
// and write the same files, so a picture decoded once by anyone is a PNG read
// for everyone after. Safe to use from many threads at once.
class ThumbnailCache {
public:
    // What a thumbnail must match: the file's path (a program path, see
    // NativePath.h), modification time in whole seconds, and size in bytes.
    struct Source {
        QString path;
        qint64 mtime = 0;
        qint64 size = 0;
    };

    // The cache of the running user: $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
    static QString userRoot();
    explicit ThumbnailCache(QString root);

    // The file as it is now, or nothing when it cannot be read.
    static std::optional<Source> describe(const QString& path);
    // file:// and the path's bytes, escaped as the desktop's own file managers do.
    static QByteArray uriOf(const QString& path);

    // Files inside the cache are never thumbnailed into it.
    bool covers(const QString& path) const;

    // A valid thumbnail whose larger side is at least `side`, or a null image.
    QImage find(const Source& source, int side) const;
    // The larger side of the thumbnail `store` writes for a list of this size.
    static int storedSide(int side);
    // Writes the thumbnail of the size class that `side` needs, scaled down
    // from `picture` (never enlarged), atomically. Failures are ignored: an
    // unwritable cache only costs the next visit a decode.
    void store(const Source& source, const QImage& picture, int side) const;

    // A failure recorded for this very file (same time and size), with the
    // error it gave; false when there is none.
    bool findFailure(const Source& source, int* number, QString* description) const;
    void storeFailure(const Source& source, int number, const QString& description) const;

private:
    QString root_;
};

} // namespace mf
