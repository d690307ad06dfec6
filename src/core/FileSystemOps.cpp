/*
 * Reports file operations as Failure values with a fixed number and message, and carries out the
 * copy, rename and delete steps behind them. System errors pass through fileErrorFromErrno, which
 * narrows many errno values to the few that fileError can describe. The copy goes through a
 * temporary file that takes the destination's name as the last step, so each earlier exit has only
 * that file to clean up. Deleting the source of a move is a separate call, made once the copy is
 * in place.
 */
#include "FileSystemOps.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    // -1 means nothing is owned, so the destructor has nothing to close.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Gives up ownership before an explicit close; otherwise the destructor would close the same
    // number again, by then perhaps another file's.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

Failure writeAll(int fd, const char* data, ssize_t n)
{
    // write may take only part of the buffer: with n at 65536 and 4096 written, the next pass
    // sends the other 61440. An interrupted call is repeated with nothing advanced.
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fileErrorFromErrno(errno);
        }
        data += w;
        n -= w;
    }
    return {};
}

QString folderOf(const QString& path)
{
    // The slash stays on, so a name can be appended directly: "/a/b.gif" gives "/a/", "b.gif"
    // gives "./".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral("./") : path.left(slash + 1);
}

} // namespace

Failure fileError(int number)
{
    switch (number) {
    case 0:
        return {};
    case kFileNotFound:
        return {number, QStringLiteral("File not found")};
    case kFileExists:
        return {number, QStringLiteral("File already exists")};
    case kDiskFull:
        return {number, QStringLiteral("Disk full")};
    case kPermissionDenied:
        return {number, QStringLiteral("Permission denied")};
    case kPathNotFound:
        return {number, QStringLiteral("Path not found")};
    case kClipboardError:
        return {number, QStringLiteral("Can't open Clipboard")};
    // A number not listed above is not kept: the failure carries kPathFileAccessError instead.
    default:
        return {kPathFileAccessError, QStringLiteral("Path/File access error")};
    }
}

Failure fileErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return {};
    case ENOENT:
        return fileError(kFileNotFound);
    case ENOTDIR:
        return fileError(kPathNotFound);
    case EEXIST:
    case ENOTEMPTY:
        return fileError(kFileExists);
    case ENOSPC:
    case EDQUOT:
        return fileError(kDiskFull);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return fileError(kPermissionDenied);
    default:
        return fileError(kPathFileAccessError);
    }
}

bool FileExists(const QString& folder, const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        return false;
    return native::nativeInfo(folder + fileName).isRegular;
}

QString unsafeNameReason(const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("A file name cannot contain \"/\".");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("A file name cannot be \".\" or \"..\".");
    return {};
}

Failure removeFile(const QString& path)
{
    return fileErrorFromErrno(native::removeFile(path));
}

Failure renameNoReplace(const QString& from, const QString& to)
{
    return fileErrorFromErrno(native::renameNoReplace(from, to));
}

Failure copyFileSafely(const QString& source, const QString& destination, bool overwrite)
{
    const QByteArray dst = pathToNative(destination);
    Fd in;
    in.fd = ::open(pathToNative(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return fileErrorFromErrno(errno);
    struct stat src {};
    if (::fstat(in.fd, &src) != 0)
        return fileErrorFromErrno(errno);
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // even if the path is renamed meanwhile.
    if (!S_ISREG(src.st_mode))
        return fileError(kPathFileAccessError);

    struct stat there {};
    if (::stat(dst.constData(), &there) == 0) {
        // stat follows links, so a link or second hard link to the source is caught here too. An
        // inode number is unique only within its device, hence both comparisons.
        if (there.st_dev == src.st_dev && there.st_ino == src.st_ino)
            return {kPathFileAccessError, QStringLiteral("A file cannot be copied onto itself")};
        if (S_ISDIR(there.st_mode))
            return {kPathFileAccessError, QStringLiteral("A folder of that name is in the way")};
        if (!overwrite)
            return fileError(kFileExists);
    } else if (::lstat(dst.constData(), &there) == 0 && !overwrite) {
        return fileError(kFileExists); // a dangling link
    }

    // Being in the destination's own folder keeps the final rename within one file system, since
    // rename cannot cross to another. mkostemp writes the chosen name over the X's in tmp, which
    // the later steps use.
    QByteArray tmp = pathToNative(folderOf(destination) + QStringLiteral(".mf-copy-XXXXXX"));
    Fd out;
    out.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out.fd < 0)
        return errno == ENOENT ? fileError(kPathNotFound) : fileErrorFromErrno(errno);

    // The caller builds the Failure from errno before this runs, so close and unlink cannot alter
    // the reported error.
    auto fail = [&](Failure e) {
        ::close(out.release());
        ::unlink(tmp.constData());
        return e;
    };

    // Only the parts that hold data are copied; a hole (a sparse tail of a
    // gigabyte, say) stays a hole in the copy instead of becoming blocks on
    // disk. File systems that know no holes report the whole file as data.
    char buf[1 << 16];
    qint64 copied = 0;
    // With data in the first 4096 bytes and a hole up to 1048576, the first pass sets copied to
    // 4096, the second gets ENXIO and stops, and the check after the loop raises copied to
    // 1048576.
    while (copied < src.st_size) {
        const off_t data = ::lseek(in.fd, off_t(copied), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        const off_t hole = data < 0 ? -1 : ::lseek(in.fd, data, SEEK_HOLE);
        if (data < 0 || hole < 0 || ::lseek(in.fd, data, SEEK_SET) < 0 || ::lseek(out.fd, data, SEEK_SET) < 0)
            return fail(fileErrorFromErrno(errno));
        qint64 at = data;
        while (at < hole) {
            const ssize_t n = ::read(in.fd, buf, std::size_t(std::min<qint64>(sizeof buf, hole - at)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(fileErrorFromErrno(errno));
            if (n == 0)
                break; // cut short while being copied: caught below
            const Failure w = writeAll(out.fd, buf, n);
            if (!w.ok())
                return fail(w);
            at += n;
        }
        if (at < hole)
            break;
        copied = at;
    }
    // A source that has become shorter fails this test, leaving copied too small for the
    // completeness check below.
    if (copied < src.st_size && ::lseek(in.fd, 0, SEEK_END) >= src.st_size)
        copied = src.st_size; // the rest is a hole
    // Seeking past a trailing hole does not lengthen the file; this gives the copy its full size
    // without writing zeros.
    if (::ftruncate(out.fd, src.st_size) != 0)
        return fail(fileErrorFromErrno(errno));
    ::fchmod(out.fd, src.st_mode & 0777);
    // Set after the last write, which would otherwise replace the modification time.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    ::futimens(out.fd, times);
    if (::fsync(out.fd) != 0)
        return fail(fileErrorFromErrno(errno));
    struct stat written {};
    if (::fstat(out.fd, &written) != 0)
        return fail(fileErrorFromErrno(errno));
    // Data copied beyond the size first recorded also fails here, so a source that grew while
    // being read is refused.
    if (copied != src.st_size || written.st_size != src.st_size)
        return fail({kPathFileAccessError, QStringLiteral("The copy is incomplete")});
    // close can still report a failed write, so its result counts before the copy gets its final
    // name.
    if (::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return fileErrorFromErrno(err);
    }

    const QString tmpPath = pathFromNative(tmp);
    if (overwrite) {
        // rename swaps the name in one step; if the destination is a link, the link itself is
        // replaced, not its target.
        if (::rename(tmp.constData(), dst.constData()) != 0) {
            const int err = errno;
            ::unlink(tmp.constData());
            return fileErrorFromErrno(err);
        }
        return {};
    }
    // The earlier existence check only saves a useless copy; this rename also refuses a file that
    // appeared during copying.
    const Failure placed = renameNoReplace(tmpPath, destination);
    if (!placed.ok())
        ::unlink(tmp.constData());
    return placed;
}

SourceRemoval removeMovedSource(const QString& source, const QString& destination)
{
    const native::NativeInfo from = native::nativeInfo(source), to = native::nativeInfo(destination);
    // Only type and length are compared, not contents.
    if (!to.isRegular || to.size != from.size)
        return {false, {kPathFileAccessError, QStringLiteral("The copy is incomplete")}};
    return {true, removeFile(source)};
}

} // namespace mf
