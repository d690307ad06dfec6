#pragma once

#include "thumbnails/CacheFolder.h"

#include <QImage>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace mf {

// The desktop's shared thumbnail cache (the freedesktop.org Thumbnail Managing
// Standard): $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/ hold
// PNGs named after the MD5 of the file's URI, each carrying the URI and the
// file's modification time (and size) it was made from. File managers read
// and write the same files, so a picture decoded once by anyone is a PNG read
// for everyone after. Safe to use from many threads at once.
//
// Every entry is untrusted input: any process of the user's may have written
// it. An entry is read only when its PNG header declares a picture within its
// size class, and decoded under the program's decode budget; anything else
// counts as absent. The folders are used only when they are the user's own
// and not links (see CacheFolder), otherwise the cache is silently left out.
// A valid entry is never replaced, whichever program wrote it.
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
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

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
    // from `picture` (never enlarged), atomically, unless that class already
    // holds a valid entry. Failures are ignored: an unwritable cache only
    // costs the next visit a decode.
    void store(const Source& source, const QImage& picture, int side) const;
    // The two halves of store: the entry scaled and encoded (nothing when
    // none is to be written), and writing it; the first is processor work
    // for the thread that has the picture, the second is for a writer.
    struct Entry {
        const CacheFolder* folder = nullptr; // the cache's own: lives while it does
        QByteArray name;
        QByteArray png;
    };
    std::optional<Entry> prepare(const Source& source, const QImage& picture, int side) const;
    void write(const Entry& entry) const;

    // A failure recorded for this very file (same time and size), with the
    // error it gave; false when there is none.
    bool findFailure(const Source& source, int* number, QString* description) const;
    void storeFailure(const Source& source, int number, const QString& description) const;

private:
    // The cache's folder at `relative` ("normal", "fail/..."), opened once and
    // kept while this object lives; null when it is missing (and not to be
    // made) or not fit to use.
    const CacheFolder* folder(const QByteArray& relative, bool create) const;

    QString root_;
    mutable std::mutex mutex_;
    mutable CacheFolder rootFolder_;
    mutable std::map<QByteArray, CacheFolder> folders_;
};

} // namespace mf
