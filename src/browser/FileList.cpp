#include "FileList.h"

#include "core/NativeFs.h"

#include <QDir>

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
    const FileOrder by(order);
    out.reserve(found.size());
    for (native::NativeEntry& n : found) {
        FileEntry e;
        e.keys = by.keysFor(n.name);
        e.name = std::move(n.name);
        e.size = n.size;
        e.mtime = n.mtime;
        out.push_back(std::move(e));
    }
    // Ranked here, off the window's thread: a re-sort there compares numbers.
    by.rank(out);
    by.sort(out);
    return true;
}

} // namespace mf
