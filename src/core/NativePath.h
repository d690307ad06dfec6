#pragma once

#include <QByteArray>
#include <QString>

namespace mf {

// File names on Linux are bytes, and not every name is valid UTF-8. Inside the
// program a path is a QString in which each byte that is not part of a valid
// UTF-8 sequence is kept as the lone surrogate U+DC00 + byte (the "surrogate
// escape"), so the exact bytes come back when the path is handed to the system.
// Two names that look alike on screen (an invalid byte and U+FFFD, NFC and NFD)
// therefore stay two different paths.

// The program's form of the bytes the system gave.
QString pathFromNative(const QByteArray& bytes);
// The bytes to hand to the system: escaped bytes as themselves, the rest UTF-8.
QByteArray pathToNative(const QString& path);
// True when the path holds escaped bytes, which Qt's own file classes cannot
// reach (they encode every path as UTF-8).
bool hasEscapedBytes(const QString& path);
// The text to show: each escaped byte as U+FFFD.
QString displayName(const QString& path);
// What an edit box that was filled with displayName(original) means when it
// holds `text`: the original itself while the text is unchanged (its bytes are
// kept), otherwise the text as typed, which is UTF-8.
QString editedText(const QString& text, const QString& original);

} // namespace mf
