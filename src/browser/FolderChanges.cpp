/*
 * Works out, from the rows shown and a fresh listing, what to remove, rewrite and add, in the form
 * FileListModel::applyChanges takes. Files are matched by name through hashes, then compared by
 * size and time. The held files of one result must be passed to the next call, since a new or
 * changed file is let through only when it is found there unchanged.
 */
#include "browser/FolderChanges.h"

#include <QSet>

#include <algorithm>

namespace mf {

namespace {

bool same(const FileEntry& a, const FileEntry& b)
{
    return a.size == b.size && a.mtime == b.mtime;
}

} // namespace

FolderChanges FolderChanges::compare(const QVector<FileRow>& shown, const QVector<FileEntry>& listed,
                                     const QHash<QString, FileEntry>& held, const FileOrder& order)
{
    FolderChanges out;
    QHash<QString, int> listedAt;
    listedAt.reserve(listed.size());
    for (int i = 0; i < listed.size(); ++i)
        listedAt.insert(listed[i].name, i);

    // A file new or changed is taken in when the listing before saw it as it is now.
    auto settled = [&](const FileEntry& now) {
        // A new file listed at 100, 200 and 200 bytes is held twice and let through the third
        // time. out.held starts empty, so a file not met again is forgotten.
        const auto it = held.constFind(now.name);
        if (it != held.constEnd() && same(*it, now))
            return true;
        out.held.insert(now.name, now);
        return false;
    };

    QSet<QString> isShown;
    isShown.reserve(shown.size());
    for (int row = 0; row < shown.size(); ++row) {
        const FileEntry& was = shown[row].file;
        isShown.insert(was.name);
        const auto at = listedAt.constFind(was.name);
        if (at == listedAt.constEnd()) {
            out.removed.append(row);
            continue;
        }
        const FileEntry& now = listed[*at];
        // settled also records what it turns down, so it is asked only about a file that differs
        // from its row.
        if (!same(was, now) && settled(now))
            out.changed.append({row, now});
    }

    for (const FileEntry& now : listed) {
        if (isShown.contains(now.name) || !settled(now))
            continue;
        // Its place among the rows shown, in the list's order.
        out.added.append({order.placeOf(shown, now, [](const FileRow& r) -> const FileEntry& { return r.file; }), now});
    }
    std::stable_sort(out.added.begin(), out.added.end(), [&order](const Insert& a, const Insert& b) {
        return a.before != b.before ? a.before < b.before : order.less(a.file, b.file);
    });
    return out;
}

} // namespace mf
