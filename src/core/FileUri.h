#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

namespace mf {

// A file's URI: file:// and the path's exact bytes, escaped the way the
// desktop's file managers escape them (so the thumbnail cache's names and
// the URIs other programs are handed match theirs).
QByteArray fileUri(const QString& path);
// The file a desktop's setting names, as a file:// URI (any bytes escaped)
// or a plain absolute path; empty for anything else.
QString fileOfUri(const QString& value);

// What a file manager's Paste does with offered files: copy them, or move
// them from where they are now.
enum class FileOffer { Copy, Cut };

// Adds the files themselves to clipboard or drag data: text/uri-list, the
// form file managers paste from (x-special/gnome-copied-files, "copy" or
// "cut"), and as plain text the paths as a person reads them, one a line, for
// an editor or a terminal.
void addFileReferences(QMimeData& data, const QStringList& paths, FileOffer offer = FileOffer::Copy);

} // namespace mf
