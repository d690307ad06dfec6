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

// Writes thumbnails into the shared cache on threads of its own (one for
// every four cores, at most four), at the lowest priority, so a decoding
// worker only hands its picture over and goes on. The cache only saves later visits a decode: when the writer falls
// behind (more than a few megabytes waiting) a thumbnail offered is dropped
// rather than waited for, and a file whose inode was written already in the
// same build (another hard link to it) gets no second entry.
class ThumbnailCacheWriter {
public:
    explicit ThumbnailCacheWriter(qint64 maxWaitingBytes = qint64(16) << 20, int threads = defaultThreads());
    static int defaultThreads();
    // Finishes the thumbnail being written; the ones waiting are dropped.
    ~ThumbnailCacheWriter();

    // Queues `picture` to be stored for `source` in `cache` (as
    // ThumbnailCache::store would); false when it was dropped.
    bool offer(std::shared_ptr<const ThumbnailCache> cache, const ThumbnailCache::Source& source, QImage picture,
               int side);
    // A new build: the files written so far may be written again (into
    // another cache, or after their entries went).
    void forgetWritten();
    // Nothing waiting and nothing being written.
    bool isIdle() const;
    // How many thumbnails were dropped for falling behind, and left out as
    // another link's.
    int droppedCount() const;
    int linkedCount() const;
    int writtenCount() const;

private:
    struct Job {
        std::shared_ptr<const ThumbnailCache> cache;
        ThumbnailCache::Source source;
        QImage picture;
        int side = 0;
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
    int dropped_ = 0;
    int linked_ = 0;
    int writtenCount_ = 0;
    std::set<FileKey> written_;
    std::vector<std::thread> threads_;
};

} // namespace mf
