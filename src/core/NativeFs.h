#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

class QFile;

namespace mf::native {

// The program's one way to the user's files. Every path here is the program's
// lossless form (NativePath.h) and reaches the system as the exact bytes it
// stands for: Qt's own file classes encode paths as UTF-8 and cannot reach a
// name that is not, so user files are never opened, listed or changed through
// them. Functions that can fail give the errno value (0 on success).

// One entry of a folder as listed.
struct NativeEntry {
    QString name;
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds since the epoch (UTC)
};

enum class EntryKind { Files, Folders };

// The entries of a folder whose names do not start with '.' and which are,
// after following links, regular files (Files) or folders (Folders); only names
// `accept` takes when it is given. Unsorted. False when the folder cannot be read.
// A folder's size and time are 0 unless its entry needed a stat (a link, or
// a file system that does not say what its entries are).
bool listFolder(const QString& folder, EntryKind kind, const std::function<bool(const QString&)>& accept,
                QVector<NativeEntry>& out);

// What stat (following links) says of a path; exists is false when it fails.
struct NativeInfo {
    bool exists = false;
    bool isDir = false;
    bool isRegular = false;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0; // st_mode: what kind of file it is
};
NativeInfo nativeInfo(const QString& path);
bool isFolder(const QString& path);
// True when anything is at the path, a dangling link included.
bool pathExists(const QString& path);

// The path made absolute against the working folder; it is not cleaned.
QString absolutePath(const QString& path);
// The home folder, from $HOME as its bytes.
QString homePath();

int makeFolder(const QString& path);
int removeFile(const QString& path);
// Renames, never replacing anything already at the new path (POSIX rename would).
int renameNoReplace(const QString& from, const QString& to);

enum class OpenError {
    None,
    NotFound,       // no such file in a folder that is there
    FolderNotFound, // the folder it would be in is not there
    NotAFile,       // a folder, pipe, device or socket
    Unreadable,     // permissions, or any other failure
    DanglingLink,   // a symbolic link to nothing
};
// Opens a regular file for reading (O_RDONLY | O_NOFOLLOW | O_CLOEXEC); `file`
// owns the descriptor and closes it. A symbolic link as the path's last part
// is read and its target opened the same way, by its own bytes (a few links
// in a chain at most), so a picture reached through a link opens; whatever is
// finally opened must be a regular file. A pipe or device is refused without
// blocking on it.
bool openForRead(const QString& path, QFile& file, OpenError* error = nullptr);

// Whether two regular files hold the same bytes.
bool sameContents(const QString& a, const QString& b);

// Writes all of `bytes` to an open descriptor, going on after a signal; false
// on any failure (a full disk among them).
bool writeAll(int fd, const QByteArray& bytes);

// Reads up to size bytes at offset (pread: the descriptor's own offset is
// left alone), going on after a signal and after short reads; returns how
// many came, fewer at the file's end or on an error.
qint64 readAt(int fd, char* into, qint64 size, qint64 offset);

} // namespace mf::native
