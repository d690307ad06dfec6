#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace mf::test {

// A tmpfs of a few KiB mounted for one test (root only), and a filler that
// takes all but a given amount of its space.
class SmallDisk {
public:
    explicit SmallDisk(int kib)
    {
        if (::geteuid() != 0 || !dir_.isValid())
            return;
        const QByteArray opts = "size=" + QByteArray::number(kib) + "k";
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return mounted_; }
    QString path() const { return dir_.path() + QLatin1Char('/'); }

    // Fills the disk until fewer than `leaveBytes` are free.
    void fill(qint64 leaveBytes)
    {
        QFile filler(path() + QStringLiteral(".filler"));
        filler.open(QIODevice::WriteOnly | QIODevice::Append);
        const QByteArray block(512, 'f');
        while (free() > leaveBytes + qint64(block.size())) {
            if (filler.write(block) != block.size() || !filler.flush())
                break;
        }
    }
    qint64 free() const
    {
        QProcess df;
        df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), dir_.path()});
        df.waitForFinished();
        const QList<QByteArray> lines = df.readAllStandardOutput().trimmed().split('\n');
        return lines.isEmpty() ? 0 : lines.last().trimmed().toLongLong();
    }
    QStringList entries() const
    {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace mf::test
