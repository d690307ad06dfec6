#include "core/Trash.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Creates `dir` and any missing parents; the folders made here get `mode`.
// True when it exists as a folder afterwards.
bool makeFolders(const QByteArray& dir, mode_t mode, int* err)
{
    struct stat st;
    if (::stat(dir.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        *err = ENOTDIR;
        return false;
    }
    const qsizetype slash = dir.lastIndexOf('/');
    if (slash > 0 && !makeFolders(dir.left(slash), 0700, err))
        return false;
    if (::mkdir(dir.constData(), mode) != 0 && errno != EEXIST) {
        *err = errno;
        return false;
    }
    return true;
}

// The device of the nearest existing folder on the way to `path`.
dev_t deviceOf(QByteArray path)
{
    struct stat st;
    while (!path.isEmpty()) {
        if (::stat(path.constData(), &st) == 0)
            return st.st_dev;
        const qsizetype slash = path.lastIndexOf('/');
        path = slash > 0 ? path.left(slash) : QByteArray("/");
        if (path == "/")
            break;
    }
    return ::stat("/", &st) == 0 ? st.st_dev : 0;
}

// The top folder of the mount holding `path` (the file itself need not be a folder).
QByteArray mountTop(const QByteArray& path, dev_t dev)
{
    QByteArray top = path;
    for (;;) {
        const qsizetype slash = top.lastIndexOf('/');
        const QByteArray parent = slash > 0 ? top.left(slash) : QByteArray("/");
        struct stat st;
        if (parent == top || ::stat(parent.constData(), &st) != 0 || st.st_dev != dev)
            return top;
        top = parent;
    }
}

// A folder owned by this user, not a link: what a trash folder must be.
bool ownFolder(const QByteArray& dir, uid_t uid)
{
    struct stat st;
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

// Splits "name.ext" so that a second "name.ext" in the trash becomes "name.2.ext".
QByteArray candidateName(const QByteArray& name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(n);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

// rename() that never replaces an entry already in the trash.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: check first, as close to the rename as possible.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

Trash::Places Trash::userPlaces()
{
    Places places;
    places.uid = ::getuid();
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/')) {
        places.dataHome = xdg;
    } else {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            if (const passwd* pw = ::getpwuid(places.uid))
                home = pw->pw_dir;
        }
        if (home.startsWith('/'))
            places.dataHome = home + "/.local/share";
    }
    while (places.dataHome.size() > 1 && places.dataHome.endsWith('/'))
        places.dataHome.chop(1);
    return places;
}

QByteArray Trash::encodePath(const QByteArray& path)
{
    return path.toPercentEncoding("/");
}

QByteArray Trash::trashInfo(const QByteArray& path, const QDateTime& deleted)
{
    return "[Trash Info]\nPath=" + encodePath(path) +
           "\nDeletionDate=" + deleted.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

QByteArray Trash::topdirTrash(const QByteArray& topdir, uid_t uid, QString* error)
{
    const QByteArray base = topdir == "/" ? QByteArray() : topdir;
    const QByteArray uidText = QByteArray::number(qulonglong(uid));
    // $topdir/.Trash: shared, so only a real sticky folder will do.
    struct stat st;
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uidText;
        if (::mkdir(mine.constData(), 0700) == 0 || errno == EEXIST)
            if (ownFolder(mine, uid))
                return mine;
    }
    const QByteArray own = base + "/.Trash-" + uidText;
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("The drive has no Trash this program may use (%1).").arg(systemError(errno));
        return {};
    }
    if (!ownFolder(own, uid)) {
        *error = QStringLiteral("The drive's Trash folder %1 is not a folder of yours.")
                     .arg(displayName(pathFromNative(own)));
        return {};
    }
    return own;
}

bool Trash::moveToTrash(const QString& path, QString* error, QString* trashedAs) const
{
    QString why;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QByteArray file = pathToNative(path);
    while (file.size() > 1 && file.endsWith('/'))
        file.chop(1);
    if (!file.startsWith('/'))
        return fail(QStringLiteral("The path is not absolute."));
    struct stat st;
    if (::lstat(file.constData(), &st) != 0)
        return fail(errno == ENOENT ? QStringLiteral("The file no longer exists.") : systemError(errno));

    // The home trash when the file shares its device, else the file's mount's.
    QByteArray trash;
    QByteArray infoPath = file;
    if (!places_.dataHome.startsWith('/'))
        return fail(QStringLiteral("There is no home folder to keep a Trash in."));
    if (deviceOf(places_.dataHome + "/Trash") == st.st_dev) {
        trash = places_.dataHome + "/Trash";
        int err = 0;
        if (!makeFolders(trash, 0700, &err))
            return fail(QStringLiteral("The Trash folder %1 cannot be used (%2).")
                            .arg(displayName(pathFromNative(trash)), systemError(err)));
    } else {
        const QByteArray top = mountTop(file, st.st_dev);
        if (top == file)
            return fail(QStringLiteral("A drive's top folder cannot be moved to the Trash."));
        trash = topdirTrash(top, places_.uid, &why);
        if (trash.isEmpty())
            return fail(why);
        // A drive's trash records paths relative to its top folder, so the
        // entry still restores when the drive is mounted elsewhere.
        infoPath = top == "/" ? file.mid(1) : file.mid(top.size() + 1);
    }
    for (const char* sub : {"/files", "/info"}) {
        int err = 0;
        if (!makeFolders(trash + sub, 0700, &err))
            return fail(QStringLiteral("The Trash folder %1 cannot be used (%2).")
                            .arg(displayName(pathFromNative(trash + sub)), systemError(err)));
    }

    // Claim a name with the info file first (O_EXCL), then move the file;
    // a name already taken in files/ moves on to the next one.
    const QByteArray name = file.mid(file.lastIndexOf('/') + 1);
    const QByteArray info = trashInfo(infoPath, QDateTime::currentDateTime());
    for (int n = 1; n < 10000; ++n) {
        const QByteArray entry = candidateName(name, n);
        const QByteArray infoFile = trash + "/info/" + entry + ".trashinfo";
        const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(QStringLiteral("The Trash cannot record the file (%1).").arg(systemError(errno)));
        }
        const bool written = native::writeAll(fd, info) && ::fsync(fd) == 0;
        const int writeErr = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.constData());
            return fail(QStringLiteral("The Trash cannot record the file (%1).").arg(systemError(writeErr)));
        }
        const QByteArray target = trash + "/files/" + entry;
        if (renameNoReplace(file, target) != 0) {
            const int err = errno;
            ::unlink(infoFile.constData());
            if (err == EEXIST)
                continue;
            return fail(QStringLiteral("The file cannot be moved into the Trash (%1).").arg(systemError(err)));
        }
        if (trashedAs)
            *trashedAs = pathFromNative(target);
        return true;
    }
    return fail(QStringLiteral("The Trash holds too many files of this name."));
}

} // namespace mf
