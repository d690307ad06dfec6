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

// Adds the files themselves to clipboard or drag data: text/uri-list, and the
// form file managers paste from (x-special/gnome-copied-files, as a copy).
void addFileReferences(QMimeData& data, const QStringList& paths);

} // namespace mf
