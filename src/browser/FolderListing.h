#pragma once

#include "browser/FileList.h"
#include "core/LatestRequest.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <functional>

namespace mf {

// Lists folders off the window's thread, the latest request winning: a
// folder on a slow or hung mount keeps the window answering while it is
// read, and a listing asked for since makes an earlier one's result stale.
class FolderListing : public QObject {
    Q_OBJECT
public:
    // What a listing found: whether the folder could be read, and its matching files, sorted.
    using Done = std::function<void(bool readable, QVector<FileEntry>&& entries)>;

    explicit FolderListing(QObject* parent = nullptr);
    // Waits for the listing running now; its result is dropped. A listing
    // held up by its mount holds the window's close as long.
    ~FolderListing() override;

    // Lists the folder's files that match; `done` runs on this object's
    // thread unless another listing is asked for (or this one dropped) first.
    void list(const QString& folder, const WildcardPattern& pattern, Done done);
    // The order the next listings come in (by name until told).
    void setOrder(const SortOrder& order) { order_ = order; }
    // Gives up the listing awaited: its result is never delivered.
    void drop();
    // A listing is awaited.
    bool busy() const { return latest_.pending(); }

signals:
    // The listing awaited has been delivered (after its `done` ran).
    void finished();

private:
    QThreadPool pool_;
    LatestRequest latest_;
    SortOrder order_;
};

} // namespace mf
