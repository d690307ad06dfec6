/*
 * Holds the rows behind the file table and turns them into text, icons and drag data when a view
 * asks. Rows come in through setRows, appendRows or applyChanges, and changes to their number or
 * order are bracketed by Qt's begin and end or layout signals, so that views and persistent
 * indexes keep up. A row and its thumbnail are tied by the image number, not by position, which
 * lets sortRows move rows freely; rowOfImage_ caches that tie and is emptied by the row signals.
 */
#include "FileListModel.h"

#include "browser/FolderChanges.h"

#include "ImageList.h"

#include "core/FileUri.h"
#include "core/NativePath.h"

#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QMimeData>

#include <algorithm>

namespace mf {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The cache holds row positions, so the signals that tell of rows added, removed, moved or
    // replaced empty it; imageRestored rebuilds it when it next needs it.
    connect(this, &FileListModel::rowsInserted, this, &FileListModel::invalidateImageRows);
    connect(this, &FileListModel::rowsRemoved, this, &FileListModel::invalidateImageRows);
    connect(this, &FileListModel::rowsMoved, this, &FileListModel::invalidateImageRows);
    connect(this, &FileListModel::modelReset, this, &FileListModel::invalidateImageRows);
    connect(this, &FileListModel::layoutChanged, this, &FileListModel::invalidateImageRows);
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QString FileListModel::sizeText(const FileEntry& e)
{
    return QString::number(e.size);
}

namespace {

// Rewrites a locale's date or time format outside its quoted literals: a
// two-letter year becomes four letters, and the time-zone field goes (with the
// spaces and brackets that set it apart).
QString generalFormat(const QString& format)
{
    // A run is a stretch of one letter outside quotes: d/M/yy becomes d/M/yyyy, and HH:mm:ss
    // (tttt) loses its tttt, then the empty brackets and the space left at the end. Inside quotes
    // run stays 1, so literal text is copied character by character, a y or t in it included.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (!quoted && i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (!quoted && c == u'y' && run == 2)
            out += QStringLiteral("yyyy");
        else if (quoted || c != u't')
            out += format.mid(i, run);
        i += run;
    }
    out.remove(QStringLiteral("()"));
    return out.trimmed();
}

} // namespace

QString FileListModel::dateText(std::int64_t mtime, const QLocale& locale)
{
    const QDateTime dt = QDateTime::fromSecsSinceEpoch(mtime);
    const QString date = locale.toString(dt.date(), generalFormat(locale.dateFormat(QLocale::ShortFormat)));
    const QTime t = dt.time();
    // The test is on local time, as is the date above: fromSecsSinceEpoch gives the system's time
    // zone unless told otherwise.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    return date + QLatin1Char(' ') + locale.toString(t, generalFormat(locale.timeFormat(QLocale::LongFormat)));
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const FileRow& r = rows_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case 0:
            return displayName(r.file.name);
        case 1:
            return sizeText(r.file);
        case 2:
            return dateText(r.file.mtime);
        }
    } else if (role == kFileNameRole && index.column() == 0) {
        return r.file.name;
    } else if (role == Qt::DecorationRole && index.column() == 0 && images_ && r.image > 0) {
        // A number within the list's count whose picture is null gets the placeholder; with a
        // number beyond the count the pixmap stays null, and the row gets the empty value at the
        // end.
        QPixmap pm = images_->image(r.image);
        if (pm.isNull() && r.image <= images_->count())
            pm = images_->placeholder(); // on its way back
        if (!pm.isNull()) {
            // The same picture when the row is selected: a thumbnail tinted by
            // the highlight would show other colours than the picture has.
            QIcon icon;
            icon.addPixmap(pm, QIcon::Normal);
            icon.addPixmap(pm, QIcon::Selected);
            return icon;
        }
    } else if (role == Qt::TextAlignmentRole && index.column() == 1) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // The Type order has no column: the name column says it is in force.
    const bool byType = order_.order().column == SortColumn::Type;
    if (role == Qt::ToolTipRole && section == 0 && byType)
        return QStringLiteral("Sorted by type (the files' extensions), then by name");
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return byType ? QStringLiteral("Type, Name") : QStringLiteral("File Name");
    case 1:
        return QStringLiteral("File Size");
    case 2:
        return QStringLiteral("File Time/Date");
    }
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return f;
}

QStringList FileListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList paths;
    QList<int> rows;
    // The indexes can hold several cells of one row, so a row is taken once; sorting then gives
    // the files in list order, whatever order they were selected in.
    for (const QModelIndex& i : indexes)
        if (i.isValid() && !rows.contains(i.row()) && i.row() < rows_.size())
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        paths << folder_ + rows_[r].file.name;
    if (paths.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    addFileReferences(*data, paths);
    return data;
}

void FileListModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void FileListModel::setRows(QVector<FileRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FileListModel::appendRows(const QVector<FileRow>& rows)
{
    if (rows.isEmpty())
        return;
    // Rows listed under an order changed since go to their places.
    bool inPlace = true;
    // A new row is compared with the one before it, the first with the last row already held, or
    // with itself when there is none, which counts as in place. Equal neighbours are in place too.
    for (qsizetype i = 0; i < rows.size() && inPlace; ++i) {
        const FileEntry& before = i > 0 ? rows[i - 1].file : rows_.isEmpty() ? rows[0].file : rows_.last().file;
        inPlace = !order_.less(rows[i].file, before);
    }
    const int at = int(rows_.size());
    beginInsertRows(QModelIndex(), at, at + int(rows.size()) - 1);
    rows_.append(rows);
    endInsertRows();
    if (!inPlace)
        sortRows();
}

void FileListModel::removeRowAt(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.remove(row);
    endRemoveRows();
}

void FileListModel::applyChanges(const FolderChanges& changes)
{
    // Changed rows come first because their numbers refer to the rows as they were before anything
    // is taken out or put in.
    for (const auto& [row, file] : changes.changed) {
        if (row < 0 || row >= rows_.size())
            continue;
        rows_[row].file = file;
        if (images_ && rows_[row].image)
            images_->remake(rows_[row].image);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    // From the bottom up, so the rows still to do keep their numbers: at
    // each place, the run of rows removed ending there, then what goes in
    // front of it.
    int r = int(changes.removed.size()) - 1;
    int a = int(changes.added.size()) - 1;
    // With rows A B C D E, removed {2, 3} and X added before 3, both places are 3 and the removal
    // goes first: row 3 leaves, giving A B C E. X at 3 then gives A B C X E, and removing row 2
    // ends with A B X E.
    while (r >= 0 || a >= 0) {
        const int removeAt = r >= 0 ? changes.removed[r] : -1;
        const int insertAt = a >= 0 ? changes.added[a].before : -1;
        if (insertAt > removeAt) {
            int first = a;
            while (first > 0 && changes.added[first - 1].before == insertAt)
                --first;
            QVector<FileRow> in;
            in.reserve(a - first + 1);
            for (int k = first; k <= a; ++k) {
                const FileEntry& f = changes.added[k].file;
                in.append(FileRow{f, images_ ? images_->addPending(folder_ + f.name) : 0});
            }
            beginInsertRows(QModelIndex(), insertAt, insertAt + int(in.size()) - 1);
            // Blank rows are opened in one step and then filled by moves, so the rows below shift
            // once. insertAt may equal the row count, which puts the new rows at the end.
            rows_.insert(insertAt, in.size(), FileRow{});
            std::move(in.begin(), in.end(), rows_.begin() + insertAt);
            endInsertRows();
            a = first - 1;
        } else {
            int first = r;
            // The run may not reach past an insertion still to do. In the example above, X before
            // 3 keeps row 2 out of the run: with both rows gone the list would be A B E, and X at
            // 3 would land behind E.
            while (first > 0 && changes.removed[first - 1] == changes.removed[first] - 1 &&
                   !(a >= 0 && changes.added[a].before > changes.removed[first - 1]))
                --first;
            const int top = changes.removed[first];
            beginRemoveRows(QModelIndex(), top, removeAt);
            rows_.remove(top, removeAt - top + 1);
            endRemoveRows();
            r = first - 1;
        }
    }
}

void FileListModel::setRowName(int row, const QString& name)
{
    if (row < 0 || row >= rows_.size())
        return;
    // The row stays where it is even if the new name sorts elsewhere; the fresh keys are what the
    // next sortRows places it by.
    rows_[row].file.name = name;
    rows_[row].file.keys = order_.keysFor(name);
    emit dataChanged(index(row, 0), index(row, 0));
}

void FileListModel::setImageList(ImageList* list)
{
    // Connecting again for the same list would run imageRestored twice for one signal, so the
    // connection is touched only on a change. The repaint at the end is asked for either way, as
    // long as there are rows.
    const bool changed = images_ != list;
    if (changed && images_)
        disconnect(images_, &ImageList::restored, this, &FileListModel::imageRestored);
    images_ = list;
    if (changed && images_)
        connect(images_, &ImageList::restored, this, &FileListModel::imageRestored);
    if (changed)
        emit imageListChanged(list);
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0), {Qt::DecorationRole});
}

} // namespace mf

namespace mf {

void FileListModel::imageRestored(int number)
{
    // Row k shows image k + 1 unless rows were removed since.
    auto changed = [this](int row) { emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole}); };
    const int likely = number - 1;
    if (likely >= 0 && likely < rows_.size() && rows_[likely].image == number) {
        changed(likely);
        return;
    }
    // The rows have moved (a re-sort): where each image is, worked out once.
    if (rowOfImage_.empty()) {
        // Image numbers start at 1, so slot 0 stays unused and a list of 300 images needs 301
        // slots. An image that no row shows keeps -1, and nothing is emitted for it.
        rowOfImage_.assign(std::size_t(images_ ? images_->count() : 0) + 1, -1);
        for (int row = 0; row < rows_.size(); ++row) {
            const int image = rows_[row].image;
            if (image > 0 && std::size_t(image) < rowOfImage_.size())
                rowOfImage_[std::size_t(image)] = row;
        }
    }
    if (number > 0 && std::size_t(number) < rowOfImage_.size() && rowOfImage_[std::size_t(number)] >= 0)
        changed(rowOfImage_[std::size_t(number)]);
}

} // namespace mf

namespace mf {

// ---- The order -----------------------------------------------------------------

std::vector<int> FileListModel::setOrder(const SortOrder& order)
{
    if (order == order_.order())
        return {};
    // Noted before order_ is replaced: the name column's title differs only between the Type order
    // and the others, so the header is told only when the order enters or leaves Type.
    const bool typeBefore = order_.order().column == SortColumn::Type;
    order_ = FileOrder(order);
    std::vector<int> from = sortRows();
    if (typeBefore != (order.column == SortColumn::Type))
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    return from;
}

std::vector<int> FileListModel::sortRows()
{
    // Rows not listed together (a row renamed or added since) are ranked
    // afresh, so this and later re-sorts compare numbers again.
    if (!FileOrder::ranked(rows_, [](const FileRow& r) -> const FileEntry& { return r.file; }))
        order_.rank(rows_, [](FileRow& r) -> FileEntry& { return r.file; });
    // from[new row] is the old row. With from {2, 0, 1} the loop below builds to as {1, 2, 0}, the
    // inverse, which tells where an old row went.
    const std::vector<int> from = order_.placesFor(rows_, [](const FileRow& r) -> const FileEntry& { return r.file; });
    const int n = int(rows_.size());
    bool moved = false;
    for (int i = 0; i < n && !moved; ++i)
        moved = from[std::size_t(i)] != i;
    if (!moved)
        return {};

    // This has to go out before rows_ changes: the selection model answers it by keeping the
    // selection as persistent indexes, which are then among those read and moved below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<FileRow> sorted;
    sorted.reserve(n);
    std::vector<int> to(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        sorted.append(std::move(rows_[from[std::size_t(i)]]));
        to[std::size_t(from[std::size_t(i)])] = i;
    }
    rows_ = std::move(sorted);
    // The selection and the current row follow their files.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after.append(index(to[std::size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return from;
}

} // namespace mf
