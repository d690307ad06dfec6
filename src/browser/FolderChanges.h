#pragma once

#include "browser/FileListModel.h" // FileRow
#include "core/FileOrder.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace mf {

// What a new listing of the folder shown changes in the rows shown: rows to
// take out, rows whose file was rewritten, and files to add, each at its
// place in the list's order.
//
// A file new or changed since the rows were made is taken in only once two
// listings in a row agree on its size and time: a file still being written
// (a copy, a download) is held back until it stops growing, never shown as
// damaged. What is held is handed from one comparison to the next.
struct FolderChanges {
    struct Insert {
        int before = 0; // the row of the shown rows it goes in front of (their count: at the end)
        FileEntry file;
    };

    QVector<int> removed;                   // rows, ascending
    QVector<QPair<int, FileEntry>> changed; // row and what the file is now
    QVector<Insert> added;                  // by `before`, then in the list's order
    QHash<QString, FileEntry> held;         // seen once, not yet taken in

    bool isEmpty() const { return removed.isEmpty() && changed.isEmpty() && added.isEmpty(); }

    // Compares the rows shown (in `order`) with a listing. `held` is what
    // the comparison before held back.
    static FolderChanges compare(const QVector<FileRow>& shown, const QVector<FileEntry>& listed,
                                 const QHash<QString, FileEntry>& held, const FileOrder& order);
};

} // namespace mf
