/*
 * Keeps the matching files of one folder. Setting the path or pattern only stores it; the entries
 * change on Refresh, which hands both to the static listFolder to read, filter and sort.
 */
#include "FileList.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"

#include <QDir>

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

bool FileList::Refresh()
{
    // Cleared before anything can fail, and because listFolder appends to what it is given.
    entries_.clear();
    if (path_.isEmpty())
        return false;
    return listFolder(path_, pattern_, entries_);
}

bool FileList::listFolder(const QString& folder, const WildcardPattern& pattern, QVector<FileEntry>& out)
{
    QVector<native::NativeEntry> found;
    if (!native::listFolder(
            folder, native::EntryKind::Files, [&pattern](const QString& name) { return pattern.matches(name); }, found))
        return false;
    struct Keyed {
        QString key;
        FileEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(found.size());
    for (native::NativeEntry& n : found) {
        FileEntry e;
        e.name = std::move(n.name);
        e.size = n.size;
        e.mtime = n.mtime;
        // Braced initialisers run left to right, so the key is built before the entry is moved
        // from.
        keyed.push_back(Keyed{displayName(e.name).toCaseFolded(), std::move(e)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        // Names that differ only in case share a key; the exact name then fixes their order, A.TXT
        // before a.txt.
        return c != 0 ? c < 0 : a.entry.name < b.entry.name;
    });
    out.reserve(qsizetype(keyed.size()));
    for (auto& k : keyed)
        out.push_back(std::move(k.entry));
    return true;
}

} // namespace mf
