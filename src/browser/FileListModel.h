#pragma once

#include "FileList.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QVector>

#include <vector>

namespace mf {

class ImageList;
struct FolderChanges;

inline constexpr int kFileNameRole = Qt::UserRole;

// One row of the visible file list.
struct FileRow {
    FileEntry file;
    int image = 0; // thumbnail number in the image list, 0 for none
};

// The rows of lvFiles: name, size in bytes, last-modified date and time. Sizes
// and times are read once when listed and formatted only when a row is shown.
// The rows keep the file order set last (FileOrder); a new order moves them
// as one layout change, so the selection and the current row stay on their
// files.
// A name is shown (and edited) as displayName; the exact name, which every
// command builds its path from, is text() and the data of kFileNameRole.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void clear();
    // The rows as given, already in the order (the hidden list's).
    void setRows(QVector<FileRow> rows);
    // Adds many rows (as the hidden list has them) in one insertion, so the
    // view lays itself out once; rows that do not belong at the end under
    // the order (it changed since the hidden list was sorted) are moved to
    // their places afterwards.
    void appendRows(const QVector<FileRow>& rows);

    // The order of the rows. Setting another one re-sorts them.
    const FileOrder& order() const { return order_; }
    // Returns where the rows came from (from[new row] = old row); empty
    // when none moved.
    std::vector<int> setOrder(const SortOrder& order);
    void removeRowAt(int row);
    // Takes in what another program changed in the folder: rows out, rows
    // rewritten (their thumbnails made again), rows in at their places, with
    // thumbnails made when first shown. The selection stays on its files.
    void applyChanges(const FolderChanges& changes);
    void setRowName(int row, const QString& name);
    const FileRow& row(int r) const { return rows_[r]; }
    const QVector<FileRow>& rows() const { return rows_; }
    QString text(int r) const { return r >= 0 && r < rows_.size() ? rows_[r].file.name : QString(); }

    // The thumbnails shown in front of the names; none while detached. A
    // thumbnail brought back to the list repaints its row.
    void setImageList(ImageList* list);

    // The folder the rows are in (ending in '/'): what a drag hands over is
    // the files themselves, by their URIs.
    void setFolder(const QString& folder) { folder_ = folder; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    const ImageList* imageList() const { return images_; }

    // The texts of the size and date columns. A date is the locale's short
    // date with a four-digit year, a space and its long time without the zone;
    // midnight shows the date alone.
    static QString sizeText(const FileEntry& e);
    static QString dateText(std::int64_t mtime, const QLocale& locale = QLocale::system());

signals:
    // Thumbnails were attached or detached.
    void imageListChanged(const ImageList* list);

private slots:
    void imageRestored(int number);

private:
    // Puts the rows in order_ as one layout change (only what moved moves:
    // rows already in order stay, rows in the reverse order are reversed).
    std::vector<int> sortRows();
    void invalidateImageRows() { rowOfImage_.clear(); }

    QVector<FileRow> rows_;
    FileOrder order_;
    // Image number -> row, made when a thumbnail comes back and the rows
    // have moved since; dropped whenever rows change.
    std::vector<int> rowOfImage_;
    ImageList* images_ = nullptr;
    QString folder_;
};

} // namespace mf
