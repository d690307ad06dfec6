#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

namespace mf {

class Desktop;
class Messages;

// What a request to the Trash needs besides its paths: the Trash itself and
// where to report files that could not be moved there.
struct RecycleServices {
    Desktop& desktop;
    Messages& messages;
    QWidget* parent = nullptr;
};

// Collects the files to move to the Trash and hands them to ShellDeleteFiles.
// Kind "File": the selected entries of the list box (folder + text) when both
// single names are empty and the list box has a current entry; else folder +
// fileName; else fullPath. Any other kind: nothing.
void SendToRecycleBin(const QString& kind, const QListWidget* listBox, const QString& folder, const QString& fileName,
                      const QString& fullPath, const RecycleServices& services);

// One request to the Trash for exactly these files; nothing is deleted any
// other way. Returns the message naming the files that could not be moved
// there, or an empty text when all were.
QString moveFilesToTrash(const QStringList& paths, Desktop& desktop);
// The same, with that message shown once the others are done.
void ShellDeleteFiles(const QStringList& paths, const RecycleServices& services);

// The request's source text: every path followed by a NUL, and one more NUL.
QString recycleSourceText(const QStringList& paths);
// The paths of a source text, up to its closing double NUL.
QStringList recycleSourcePaths(const QString& sourceText);

} // namespace mf
