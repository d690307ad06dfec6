#include "core/NativeFs.h"

#include "core/NativePath.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf::native {

namespace {

// The folder a path is in: everything before its last '/' ("/" for the root's
// entries, "." for a bare name).
QString parentOf(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

bool wanted(const struct stat& st, EntryKind kind)
{
    return kind == EntryKind::Folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

} // namespace

bool listFolder(const QString& folder, EntryKind kind, const std::function<bool(const QString&)>& accept,
                QVector<NativeEntry>& out)
{
    const int dirFd = ::open(pathToNative(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    while (dirent* de = ::readdir(dir)) {
        const char* raw = de->d_name;
        if (raw[0] == '.')
            continue; // hidden, and the . and .. entries
        // The entry's own type, where the file system gives it, passes over
        // what cannot be wanted without a stat; a link is followed below.
        if ((kind == EntryKind::Files && de->d_type == DT_DIR) ||
            (kind == EntryKind::Folders && de->d_type != DT_DIR && de->d_type != DT_LNK && de->d_type != DT_UNKNOWN))
            continue;
        const QString name = pathFromNative(QByteArray(raw));
        if (accept && !accept(name))
            continue;
        // A folder the file system names as one needs no stat: on a mount
        // point (a network share that does not answer) it would wait.
        if (kind == EntryKind::Folders && de->d_type == DT_DIR) {
            out.push_back(NativeEntry{name, 0, 0});
            continue;
        }
        struct stat st;
        if (::fstatat(dirFd, raw, &st, 0) != 0 || !wanted(st, kind))
            continue;
        out.push_back(NativeEntry{name, std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec)});
    }
    ::closedir(dir);
    return true;
}

NativeInfo nativeInfo(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(pathToNative(path).constData(), &st) != 0)
        return {};
    return NativeInfo{true,
                      S_ISDIR(st.st_mode),
                      S_ISREG(st.st_mode),
                      std::int64_t(st.st_size),
                      std::uint64_t(st.st_dev),
                      std::uint64_t(st.st_ino),
                      std::uint32_t(st.st_mode)};
}

bool isFolder(const QString& path)
{
    return nativeInfo(path).isDir;
}

bool pathExists(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(pathToNative(path).constData(), &st) == 0;
}

QString absolutePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return path;
    QString cwd = pathFromNative(QByteArray(buf));
    if (!cwd.endsWith(QLatin1Char('/')))
        cwd += QLatin1Char('/');
    return cwd + path;
}

QString homePath()
{
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QStringLiteral("/") : pathFromNative(home);
}

int makeFolder(const QString& path)
{
    return ::mkdir(pathToNative(path).constData(), 0777) == 0 ? 0 : errno;
}

int removeFile(const QString& path)
{
    return ::unlink(pathToNative(path).constData()) == 0 ? 0 : errno;
}

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = pathToNative(from), t = pathToNative(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system cannot rename without replacing: a new link cannot
    // replace anything either (folders cannot be linked, and fall through).
    if (::link(f.constData(), t.constData()) == 0) {
        if (::unlink(f.constData()) != 0) {
            const int err = errno;
            ::unlink(t.constData());
            return err;
        }
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // No hard links either: look first, then rename.
    struct stat st {};
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

namespace {

// A link's target as it would be reached from the link: an absolute target as
// it is, a relative one from the link's own folder. Bytes throughout.
QByteArray linkTarget(const QByteArray& link, const QByteArray& target)
{
    if (target.startsWith('/'))
        return target;
    const qsizetype slash = link.lastIndexOf('/');
    return slash < 0 ? target : link.left(slash + 1) + target;
}

// Opens a path whose last part is not a link (O_NOFOLLOW); a link there is
// read and its target opened the same way, up to a few links in a chain.
// Non-blocking, so that opening a pipe with no writer returns at once (it is
// refused after), and a device cannot become the controlling terminal.
int openNoFollow(QByteArray path, bool* viaLink)
{
    constexpr int kMaxLinks = 8;
    *viaLink = false;
    for (int links = 0;; ++links) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 || errno != ELOOP || links == kMaxLinks)
            return fd;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        if (n <= 0 || n == ssize_t(sizeof target)) {
            errno = n < 0 && errno == EINVAL ? ELOOP : (n < 0 ? errno : ENAMETOOLONG);
            return -1;
        }
        path = linkTarget(path, QByteArray(target, n));
        *viaLink = true;
    }
}

} // namespace

bool openForRead(const QString& path, QFile& file, OpenError* error)
{
    auto fail = [error](OpenError e) {
        if (error)
            *error = e;
        return false;
    };
    if (path.isEmpty())
        return fail(OpenError::NotFound);
    bool viaLink = false;
    const int fd = openNoFollow(pathToNative(path), &viaLink);
    if (fd < 0) {
        const int err = errno;
        if (viaLink && (err == ENOENT || err == ENOTDIR))
            return fail(OpenError::DanglingLink);
        if (err == ENOENT)
            return fail(isFolder(parentOf(path)) ? OpenError::NotFound : OpenError::FolderNotFound);
        if (err == ENOTDIR)
            return fail(OpenError::FolderNotFound);
        return fail(OpenError::Unreadable);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool known = st.st_mode != 0;
        ::close(fd);
        return fail(known ? OpenError::NotAFile : OpenError::Unreadable);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(OpenError::Unreadable);
    }
    if (error)
        *error = OpenError::None;
    return true;
}

bool sameContents(const QString& a, const QString& b)
{
    QFile fa, fb;
    if (!openForRead(a, fa) || !openForRead(b, fb) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

qint64 readAt(int fd, char* into, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace mf::native
