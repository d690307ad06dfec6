#include "ViewerPrefetch.h"

#include "core/NativePath.h"
#include "core/ThreadPriority.h"

#include <QMetaObject>

#include <sys/stat.h>

namespace mf {

namespace {

DecodeResult wholeDecode(const QString& path, const QSize&)
{
    return Decode(path);
}

} // namespace

ViewerPrefetch::ViewerPrefetch(QObject* parent)
    : QObject(parent), decode_(std::make_shared<const PictureLoader::DecodeFunction>(wholeDecode))
{
    pool_.setMaxThreadCount(2);
    pool_.setExpiryTimeout(30000);
}

ViewerPrefetch::~ViewerPrefetch()
{
    pool_.clear();
    pool_.waitForDone();
}

void ViewerPrefetch::setDecodeFunction(PictureLoader::DecodeFunction decode)
{
    decode_ = std::make_shared<const PictureLoader::DecodeFunction>(
        decode ? std::move(decode) : PictureLoader::DecodeFunction(wholeDecode));
}

ViewerPrefetch::Stamp ViewerPrefetch::stampOf(const QString& path)
{
    struct stat st;
    if (::stat(pathToNative(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

void ViewerPrefetch::want(const QStringList& paths)
{
    wanted_ = paths;
    for (auto it = held_.begin(); it != held_.end();) {
        if (wanted_.contains(it.key())) {
            ++it;
            continue;
        }
        releaseInBackground(std::move(it.value().picture));
        it = held_.erase(it);
    }
    for (const QString& path : wanted_) {
        if (path.isEmpty() || held_.contains(path) || running_.contains(path))
            continue;
        running_.insert(path);
        auto decode = decode_;
        pool_.start([this, decode, path] {
            lowerThisThreadPriority();
            const Stamp stamp = stampOf(path);
            DecodeResult result = (*decode)(path, QSize());
            // The prefetch waits for its workers before it goes, so it is alive here.
            QMetaObject::invokeMethod(
                this, [this, path, stamp, r = std::move(result)]() mutable { arrive(path, stamp, std::move(r)); },
                Qt::QueuedConnection);
        });
    }
}

void ViewerPrefetch::arrive(const QString& path, const Stamp& stamp, DecodeResult&& result)
{
    running_.remove(path);
    // A file no longer a neighbour, or one that failed (stepping onto it
    // decodes it again and reports as it always did), is not kept.
    if (!wanted_.contains(path) || isError(result)) {
        if (!isError(result))
            releaseInBackground(std::move(std::get<Picture>(result)));
        return;
    }
    held_.insert(path, Held{pictureOf(result), stamp});
    emit held(path);
}

std::optional<Picture> ViewerPrefetch::take(const QString& path)
{
    const auto it = held_.find(path);
    if (it == held_.end())
        return std::nullopt;
    Held h = std::move(it.value());
    held_.erase(it);
    if (!(h.stamp == stampOf(path)) || h.stamp.size < 0)
        return std::nullopt;
    return std::move(h.picture);
}

} // namespace mf
