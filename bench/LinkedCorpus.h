#pragma once

// Many-file folders for the benchmarks without many files' worth of disk:
// hard links to a few encoded pictures.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

// `count` hard links named f000000.jpg, f000001.jpg, ... in `dir`, to the
// files of `sources` in turn. A folder that already holds that many is kept.
inline bool linkCorpus(const QString& dir, const QStringList& sources, int count)
{
    if (QDir(dir).entryList(QDir::Files).size() == count)
        return true;
    if (sources.isEmpty())
        return false;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray a = QFile::encodeName(sources[i % sources.size()]);
        const QByteArray b = QFile::encodeName(dir + QStringLiteral("/f%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (::link(a.constData(), b.constData()) != 0)
            return false;
    }
    return true;
}
