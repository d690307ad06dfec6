/*
 * Reads the files of one folder that match a wildcard pattern into a list that comes out sorted.
 * Refresh works on the stored path and pattern, while the static listFolder touches no members, so
 * FolderListing can run it on a worker thread. Reading, key making, ranking and sorting follow in
 * that order, as the later steps work on the keys.
 */
#include "FileList.h"

#include "core/NativeFs.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace mf {

FileList::FileList() : pattern_(defaultPattern()) {}

void FileList::setPath(const QString& folder)
{
    QString p = QDir::cleanPath(folder);
    path_ = p;
}

void FileList::setPattern(const QString& pattern)
{
    pattern_ = WildcardPattern(pattern);
}

void FileList::reorder(const std::vector<int>& from)
{
    // A length that does not match leaves the list alone. Each old index must come once: from {2,
    // 0, 1} turns A B C into C A B, and a repeated index would pick up an entry already moved out.
    if (from.size() != std::size_t(entries_.size()))
        return;
    QVector<FileEntry> moved;
    moved.reserve(entries_.size());
    for (const int i : from)
        moved.append(std::move(entries_[i]));
    entries_ = std::move(moved);
}

bool FileList::Refresh()
{
    entries_.clear();
    if (path_.isEmpty())
        return false;
    return listFolder(path_, pattern_, entries_);
}

bool FileList::listFolder(const QString& folder, const WildcardPattern& pattern, QVector<FileEntry>& out,
                          const SortOrder& order)
{
    QVector<native::NativeEntry> found;
    if (!native::listFolder(
            folder, native::EntryKind::Files, [&pattern](const QString& name) { return pattern.matches(name); }, found))
        return false;
    out.reserve(found.size());
    for (native::NativeEntry& n : found)
        out.push_back(FileEntry{std::move(n.name), n.size, n.mtime, {}});
    // The collation keys, the dearest part of a large listing, are made on
    // every core, a collator each (one is not to be shared).
    constexpr qsizetype kChunk = 4096;
    FileEntry* entries = out.data();
    const qsizetype count = out.size();
    auto makeKeys = [entries, count, &order](qsizetype start) {
        const FileOrder local(order);
        for (qsizetype i = start; i < std::min(count, start + kChunk); ++i)
            entries[i].keys = local.keysFor(entries[i].name);
    };
    if (count <= kChunk) {
        makeKeys(0);
    } else {
        QVector<qsizetype> starts;
        // For 10000 files the chunks start at 0, 4096 and 8192, the last one ending at 10000, so
        // no two threads write the same entry.
        for (qsizetype start = 0; start < count; start += kChunk)
            starts.append(start);
        QtConcurrent::blockingMap(starts, makeKeys);
    }
    const FileOrder by(order);
    // Ranked here, off the window's thread: a re-sort there compares numbers.
    by.rank(out);
    by.sort(out);
    return true;
}

} // namespace mf
