#pragma once

// Checks on real files for the file commands' tests: contents, existence,
// leftovers of a copy, a file or folder made read-only, $HOME moved.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf::test {

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".mf-copy-*")}, QDir::Files | QDir::Hidden);
}

// Makes a file or folder one that cannot be changed. Permission bits stop
// nobody when the tests run as root, so there the immutable attribute does it.
class ReadOnly {
public:
    explicit ReadOnly(const QString& path) : path_(path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return;
        dir_ = S_ISDIR(st.st_mode);
        if (::geteuid() == 0) {
            immutable_ = setImmutable(true);
            ok_ = immutable_;
        } else if (dir_) {
            mode_ = st.st_mode & 07777;
            ok_ = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
        }
        // A read-only file in a writable folder can be renamed and deleted on
        // this platform; only the immutable attribute makes such a file.
    }
    ~ReadOnly()
    {
        if (immutable_)
            setImmutable(false);
        else if (ok_)
            ::chmod(QFile::encodeName(path_).constData(), mode_);
    }
    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString path_;
    bool dir_ = false;
    bool ok_ = false;
    bool immutable_ = false;
    mode_t mode_ = 0;
};

#define REQUIRE_READ_ONLY(guard)                                                                                       \
    if (!(guard).ok())                                                                                                 \
    QSKIP("cannot make this read-only here (a read-only file needs the immutable attribute, which needs root)")

// Points $HOME somewhere for a while, so the Trash in use is the sandbox's.
class HomeAt {
public:
    explicit HomeAt(const QString& home) : old_(qgetenv("HOME")) { qputenv("HOME", home.toLocal8Bit()); }
    ~HomeAt() { qputenv("HOME", old_); }

private:
    QByteArray old_;
};

} // namespace mf::test
