/*
 * Opens, checks and uses one directory through a file descriptor. Both ways of getting a folder,
 * by absolute path or by name inside another, open it first and then pass the descriptor through
 * one check, so an object holds either an accepted folder or -1. Reads and writes go through the
 * *at calls relative to that descriptor, and failures come back as an invalid folder, nullopt or
 * false.
 */
#include "thumbnails/CacheFolder.h"

#include "core/NativeFs.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

// O_NOFOLLOW concerns the last component alone; links higher up in an absolute path are still
// followed.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Makes the missing folders of an absolute path, each 0700; the cache's own
// folder is checked once opened, its parents are the user's business.
void makeParents(const QByteArray& dir)
{
    struct stat st;
    if (dir.isEmpty() || ::stat(dir.constData(), &st) == 0)
        return;
    const qsizetype slash = dir.lastIndexOf('/');
    // Recursion stops at the first folder that exists: for /a/b/c with just /a present, /a/b is
    // made, then /a/b/c. A failed mkdir goes unreported here and shows when the caller makes its
    // own folder.
    if (slash > 0)
        makeParents(dir.left(slash));
    ::mkdir(dir.constData(), 0700);
}

} // namespace

CacheFolder::~CacheFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

CacheFolder::CacheFolder(CacheFolder&& other) noexcept : fd_(other.fd_)
{
    // Without this both destructors would close the same descriptor.
    other.fd_ = -1;
}

CacheFolder& CacheFolder::operator=(CacheFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Mode bits 022 are write for group and others: 0755 passes, 0775 is refused.
CacheFolder CacheFolder::checked(int fd)
{
    if (fd < 0)
        return {};
    struct stat st;
    // Checked on the folder actually opened, not on a path that may have changed since.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        ::close(fd);
        return {};
    }
    return CacheFolder(fd);
}

CacheFolder CacheFolder::open(const QByteArray& path, bool create)
{
    if (!path.startsWith('/'))
        return {};
    int fd = ::open(path.constData(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && create) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash > 0)
            makeParents(path.left(slash));
        // EEXIST means another process made it in between; that folder is opened and checked like
        // any other.
        if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
            fd = ::open(path.constData(), kFolderFlags);
    }
    return checked(fd);
}

CacheFolder CacheFolder::sub(const QByteArray& name, bool create) const
{
    if (fd_ < 0 || name.isEmpty() || name.contains('/'))
        return {};
    int fd = ::openat(fd_, name.constData(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(fd_, name.constData(), 0700) == 0 || errno == EEXIST)
            fd = ::openat(fd_, name.constData(), kFolderFlags);
    }
    return checked(fd);
}

std::optional<QByteArray> CacheFolder::read(const QByteArray& name, qint64 maxBytes) const
{
    if (fd_ < 0)
        return std::nullopt;
    // Non-blocking: a FIFO planted as an entry must not hang the reader.
    const int fd = ::openat(fd_, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= maxBytes) {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // A read may return fewer bytes than asked, so it repeats until st_size bytes are in.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // An early end of file or an error leaves a shorter array, not nullopt.
        bytes.truncate(done);
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

bool CacheFolder::write(const QByteArray& name, const QByteArray& bytes) const
{
    if (fd_ < 0 || name.isEmpty() || name.contains('/'))
        return false;
    QByteArray temp;
    int fd = -1;
    // Just a name collision earns another try, eight at most.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(fd_, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool whole = native::writeAll(fd, bytes);
    // Some file systems report a failed write only at close, so its result counts before the
    // rename.
    const bool closed = ::close(fd) == 0;
    if (whole && closed && ::renameat(fd_, temp.constData(), fd_, name.constData()) == 0)
        return true;
    ::unlinkat(fd_, temp.constData(), 0);
    return false;
}

} // namespace mf
