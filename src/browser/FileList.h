#pragma once

#include "core/FileOrder.h"
#include "core/FileTypeFilter.h"
#include "core/WildcardPattern.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

namespace mf {

// One listed file: its name, what was read of it when listed, and what the
// file order compares of its name (made once, when listed).
struct FileEntry {
    QString name;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since the epoch (UTC)
    SortKeys keys;
};

// The hidden file list of the main window: the files of one folder that match
// the pattern, in the file order chosen (FileOrder; by name unless told
// otherwise). Folders, hidden files (name starting with '.') and anything
// that is not a regular file are left out.
class FileList {
public:
    static QString defaultPattern() { return FileTypeFilter().pattern(); }

    FileList();

    // The folder, without a trailing '/' except for the root.
    QString Path() const { return path_; }
    void setPath(const QString& folder);

    QString Pattern() const { return pattern_.text(); }
    void setPattern(const QString& pattern);

    // Reads the folder again with the current pattern. False when the folder
    // could not be read (the list is then empty).
    bool Refresh();
    // The list as a listing of the folder found it (see FolderListing).
    void setEntries(QVector<FileEntry> entries) { entries_ = std::move(entries); }
    // Puts the list in another order.
    void sort(const FileOrder& order) { order.sort(entries_); }
    // Moves the entries as another list of the same files in the same order
    // was moved (from[new place] = old place; empty: none moved).
    void reorder(const std::vector<int>& from);
    // Whether the list holds exactly these names, in this order.
    template <typename Rows, typename Name> bool sameNames(const Rows& rows, Name nameOf) const
    {
        if (rows.size() != entries_.size())
            return false;
        for (qsizetype i = 0; i < entries_.size(); ++i)
            if (nameOf(rows[i]) != entries_[i].name)
                return false;
        return true;
    }
    const WildcardPattern& wildcard() const { return pattern_; }

    int ListCount() const { return int(entries_.size()); }
    QString List(int i) const { return i >= 0 && i < entries_.size() ? entries_[i].name : QString(); }
    const FileEntry& entry(int i) const { return entries_[i]; }
    const QVector<FileEntry>& entries() const { return entries_; }
    int ListIndex() const { return -1; }

    // Lists one folder: matching regular files with size, time and sort
    // keys, sorted by `order`.
    static bool listFolder(const QString& folder, const WildcardPattern& pattern, QVector<FileEntry>& out,
                           const SortOrder& order = {});

private:
    QString path_;
    WildcardPattern pattern_;
    QVector<FileEntry> entries_;
};

} // namespace mf
