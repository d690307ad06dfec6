#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

namespace mf {

struct FileRow;

// The visible list's rows and their thumbnails as a thumbnail build fills
// them, and the build's state in the window.
class ThumbnailRows {
public:
    virtual ~ThumbnailRows() = default;

    // Holds the visible list's painting while a build adds rows quickly.
    virtual void setFileListPainting(bool enabled) = 0;
    // The state of a build: true shows the Stop button in place of Add
    // Thumbnails, false the reverse.
    virtual void setBuilding(bool building) = 0;

    // A build empties the visible list and its thumbnails and gives them
    // their size; the answer is the size in the screen's pixels each picture
    // should have, or an empty size when `size` cannot be a thumbnail's.
    virtual QSize beginThumbnailRows(const QSize& size) = 0;
    // A picture made from the file at `source` becomes the next thumbnail; its number.
    virtual int addThumbnail(const QImage& image, const QString& source) = 0;
    // Rows reach the visible list, with the thumbnails shown from the first,
    // laid out before the call returns.
    virtual void showThumbnailRows(const QVector<FileRow>& rows) = 0;
    // The list keeps only the thumbnails of the rows shown lately: one let go
    // and shown again is asked of `recall` (its number and source file) and
    // comes back through restoreThumbnail.
    virtual void setThumbnailRecall(std::function<void(int number, const QString& source)> recall) = 0;
    virtual void restoreThumbnail(int number, const QImage& image) = 0;
    // A build's progress in the status bar: `done` of `total` files; a
    // negative `done` hides it.
    virtual void showBuildProgress(int done, int total) = 0;
};

} // namespace mf
