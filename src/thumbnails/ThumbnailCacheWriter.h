#pragma once

#include "thumbnails/ThumbnailCache.h"

#include <QImage>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace mf {

// Writes thumbnails into the shared cache. The thread that offers one
// scales and encodes it (the thumbnail pool's threads, one beside each
// decode worker, so that work runs in parallel); the writing is done on
// threads of its own (one for every four cores, at most four), at the
// lowest priority, so a decoding thread only hands its entry over and goes
// on. The cache only saves later visits a decode: when the writers fall
// behind (more than a few megabytes of entries waiting) a thumbnail offered
// is dropped rather than waited for, and a file whose inode was written
// already in the same build (another hard link to it) gets no second entry.
class ThumbnailCacheWriter {
public:
    explicit ThumbnailCacheWriter(qint64 maxWaitingBytes = qint64(16) << 20, int threads = defaultThreads());
    static int defaultThreads();
    // Finishes the thumbnail being written; the ones waiting are dropped.
    ~ThumbnailCacheWriter();

    // Stores `picture` for `source` in `cache` (as ThumbnailCache::store
    // would): encoded now, written by a writer; false when it was dropped
    // (true for one left out as another link's).
    bool offer(std::shared_ptr<const ThumbnailCache> cache, const ThumbnailCache::Source& source, QImage picture,
               int side);
    // A new build: the files written so far may be written again (into
    // another cache, or after their entries went).
    void forgetWritten();
    // Nothing waiting and nothing being written.
    bool isIdle() const;
    // While held, entries offered wait and none is written (for tests, to
    // stand for writers that fall behind).
    void holdWrites(bool held);
    // How many thumbnails were dropped for falling behind, and left out as
    // another link's.
    int droppedCount() const;
    int linkedCount() const;
    int writtenCount() const;

private:
    struct Job {
        std::shared_ptr<const ThumbnailCache> cache; // keeps the entry's folder open
        ThumbnailCache::Entry entry;
    };
    // A file's identity: device, inode and modification time.
    using FileKey = std::tuple<quint64, quint64, qint64>;
    void run();

    const qint64 maxWaitingBytes_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    qint64 waitingBytes_ = 0;
    const int maxThreads_;
    int writing_ = 0;
    bool stopping_ = false;
    bool held_ = false;
    int dropped_ = 0;
    int linked_ = 0;
    int writtenCount_ = 0;
    std::set<FileKey> written_;
    std::vector<std::thread> threads_;
};

} // namespace mf
