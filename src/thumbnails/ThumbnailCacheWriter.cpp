/*
 * Queues encoded cache entries and writes them on background threads, started as the queue needs
 * them. An offer goes through a limit check, a hard-link check and the encoding on the calling
 * thread, then joins jobs_, from which run takes entries in order. One mutex guards the queue,
 * counters and flags. It is released for stat, encoding and cache writes, so offer tests stopping_
 * again before queueing.
 */
#include "thumbnails/ThumbnailCacheWriter.h"

#include "core/NativePath.h"
#include "core/ThreadPriority.h"

#include <QThread>

#include <sys/stat.h>

namespace mf {

ThumbnailCacheWriter::ThumbnailCacheWriter(qint64 maxWaitingBytes, int threads)
    : maxWaitingBytes_(maxWaitingBytes), maxThreads_(qMax(1, threads))
{
}

int ThumbnailCacheWriter::defaultThreads()
{
    // One writer could not keep up with a decoding thread per core: it
    // dropped a quarter to half of a first visit's entries.
    return qBound(1, QThread::idealThreadCount() / 4, 4);
}

ThumbnailCacheWriter::~ThumbnailCacheWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Joined without the lock, which run needs in order to finish; offer adds no thread once
    // stopping_ is set.
    for (std::thread& t : threads_)
        t.join();
}

bool ThumbnailCacheWriter::offer(std::shared_ptr<const ThumbnailCache> cache, const ThumbnailCache::Source& source,
                                 QImage picture, int side)
{
    if (!cache || picture.isNull())
        return false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        // Checked before the costly encoding. An empty queue takes an entry of any size, so a
        // limit smaller than one entry still lets work through; threads encoding at the same time
        // can together pass the limit.
        if (!jobs_.empty() && waitingBytes_ >= maxWaitingBytes_) {
            ++dropped_;
            return false;
        }
    }
    // Another hard link to a file written in this build gets no entry of its own.
    struct stat st;
    if (::stat(pathToNative(source.path).constData(), &st) != 0)
        return false;
    {
        const FileKey key{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_mtime)};
        std::lock_guard lock(mutex_);
        // The first link claims the key before encoding, so links offered meanwhile are left out
        // too. Files with a single link are not recorded.
        if (st.st_nlink > 1 && !written_.insert(key).second) {
            ++linked_;
            return true;
        }
    }
    std::optional<ThumbnailCache::Entry> entry = cache->prepare(source, picture, side);
    std::lock_guard lock(mutex_);
    if (stopping_)
        return false;
    if (!entry) {
        ++writtenCount_; // there already, or nothing the cache can take
        return true;
    }
    waitingBytes_ += entry->png.size();
    // Queued before the threads are counted: with one thread writing and this entry waiting, 1 + 1
    // > 1 starts a second.
    jobs_.push_back(Job{std::move(cache), std::move(*entry)});
    // Another thread only when every one there is busy.
    if (int(threads_.size()) < maxThreads_ && size_t(writing_) + jobs_.size() > threads_.size())
        threads_.emplace_back([this] { run(); });
    wake_.notify_one();
    return true;
}

void ThumbnailCacheWriter::holdWrites(bool held)
{
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

void ThumbnailCacheWriter::forgetWritten()
{
    std::lock_guard lock(mutex_);
    written_.clear();
}

bool ThumbnailCacheWriter::isIdle() const
{
    std::lock_guard lock(mutex_);
    return jobs_.empty() && writing_ == 0;
}

int ThumbnailCacheWriter::droppedCount() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

int ThumbnailCacheWriter::linkedCount() const
{
    std::lock_guard lock(mutex_);
    return linked_;
}

int ThumbnailCacheWriter::writtenCount() const
{
    std::lock_guard lock(mutex_);
    return writtenCount_;
}

void ThumbnailCacheWriter::run()
{
    lowerThisThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
        if (stopping_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        waitingBytes_ -= job.entry.png.size();
        ++writing_;
        lock.unlock();

        job.cache->write(job.entry);
        // Lets go of the cache outside the lock and before writing_ falls, so once isIdle is true
        // no job still holds one.
        job = Job();

        lock.lock();
        --writing_;
        ++writtenCount_;
    }
}

} // namespace mf
