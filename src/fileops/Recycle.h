#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemView;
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
// Kind "List View": folder + the name of every selected row of the list view
// (the exact name its model keeps at kFileNameRole, else the row's text),
// provided it has a current row. Kind "File": the selected entries of the list
// box (folder + text) when both single names are empty and the list box has a
// current entry; else folder + fileName; else fullPath. Any other kind: nothing.
void SendToRecycleBin(const QString& kind, const QListWidget* listBox, const QString& folder, const QString& fileName,
                      const QString& fullPath, const QAbstractItemView* listView, const RecycleServices& services);

// One request to the Trash for exactly these files. Files that could not be
// moved there are named in one message once the others are done; nothing is
// deleted any other way.
void ShellDeleteFiles(const QStringList& paths, const RecycleServices& services);

// The request's source text: every path followed by a NUL, and one more NUL.
QString recycleSourceText(const QStringList& paths);
// The paths of a source text, up to its closing double NUL.
QStringList recycleSourcePaths(const QString& sourceText);

} // namespace mf
