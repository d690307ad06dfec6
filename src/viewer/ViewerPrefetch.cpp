#include "ViewerPrefetch.h"

#include "core/NativePath.h"
#include "core/PoolWork.h"
#include "core/ThreadPriority.h"

#include <sys/stat.h>

namespace mf {

namespace {

// Room for two neighbours of 6000x4000 and their screen-sized copies.
constexpr qint64 kBudgetBytes = qint64(320) << 20;

// The picture as the viewer paints it at `device` pixels: scaled (or a
// metafile rendered) to that size, in the format a raster backing store
// copies without converting.
QImage paintedAt(const Picture& picture, const QSize& device)
{
    if (picture.isNull() || device.isEmpty())
        return {};
    const QImage& own = picture.image();
    QImage out = (!own.isNull() && own.size() == device && !picture.vectorSource()) ? own : picture.rendered(device);
    const QImage::Format wanted = out.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (out.format() != wanted)
        out.convertTo(wanted);
    return out;
}

qint64 bytesOf(const ViewerPrefetch::Prepared& p)
{
    qint64 bytes = p.picture.image().sizeInBytes() + p.painted.sizeInBytes();
    // A painted copy that shares the decoded pixels costs nothing more.
    if (p.painted.constBits() == p.picture.image().constBits())
        bytes -= p.painted.sizeInBytes();
    return bytes;
}

} // namespace

ViewerPrefetch::ViewerPrefetch(const Decoder& decoder, QObject* parent)
    : QObject(parent), budgetBytes_(kBudgetBytes),
      wholeDecode_([decoder](const QString& path, const QSize&) { return decoder.decode(path); }),
      decode_(std::make_shared<const PictureLoader::DecodeFunction>(wholeDecode_))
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
    decode_ = std::make_shared<const PictureLoader::DecodeFunction>(decode ? std::move(decode) : wholeDecode_);
}

ViewerPrefetch::Stamp ViewerPrefetch::stampOf(const QString& path)
{
    struct stat st;
    if (::stat(pathToNative(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
}

void ViewerPrefetch::release(Held&& held)
{
    heldBytes_ -= held.bytes;
    releaseInBackground(std::move(held.prepared.picture));
    releaseInBackground(Picture(PictureKind::Raster, std::move(held.prepared.painted), QSize()));
}

void ViewerPrefetch::want(const QStringList& paths, PaintSize paintSize)
{
    wanted_ = paths;
    for (auto it = held_.begin(); it != held_.end();) {
        if (wanted_.contains(it.key())) {
            ++it;
            continue;
        }
        release(std::move(it.value()));
        it = held_.erase(it);
    }
    for (const QString& path : wanted_) {
        if (path.isEmpty() || held_.contains(path) || running_.contains(path))
            continue;
        running_.insert(path);
        struct Decoded {
            Stamp stamp;
            DecodeResult result;
            QImage painted;
        };
        auto decode = [decode = decode_, path, paintSize] {
            lowerThisThreadPriority(BackgroundWork::Ahead);
            Decoded d{stampOf(path), (*decode)(path, QSize()), QImage()};
            if (!isError(d.result) && paintSize)
                d.painted = paintedAt(pictureOf(d.result), paintSize(pictureOf(d.result)));
            return d;
        };
        // Every wanted file's result counts while it is still wanted: arrive() decides.
        runThenDeliver(pool_, this, std::move(decode),
                       [this, path](Decoded&& d) { arrive(path, d.stamp, std::move(d.result), std::move(d.painted)); });
    }
}

void ViewerPrefetch::arrive(const QString& path, const Stamp& stamp, DecodeResult&& result, QImage&& painted)
{
    running_.remove(path);
    if (isError(result))
        return; // stepping onto it decodes it again and reports as it always did
    Held h{Prepared{pictureOf(result), std::move(painted)}, stamp};
    h.bytes = bytesOf(h.prepared);
    // A file no longer a neighbour, or one past the budget, is not kept.
    if (!wanted_.contains(path) || heldBytes_ + h.bytes > budgetBytes_) {
        heldBytes_ += h.bytes;
        release(std::move(h));
        return;
    }
    heldBytes_ += h.bytes;
    held_.insert(path, std::move(h));
    emit held(path);
}

std::optional<ViewerPrefetch::Prepared> ViewerPrefetch::take(const QString& path)
{
    const auto it = held_.find(path);
    if (it == held_.end())
        return std::nullopt;
    Held h = std::move(it.value());
    held_.erase(it);
    heldBytes_ -= h.bytes;
    h.bytes = 0;
    if (!(h.stamp == stampOf(path)) || h.stamp.size < 0) {
        release(std::move(h));
        return std::nullopt;
    }
    return std::move(h.prepared);
}

} // namespace mf
