#pragma once

// A process and its descendants alive now, read from /proc: a decode worker
// runs below bubblewrap, two levels under the process the pool started.

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <vector>

#include <unistd.h>

inline std::vector<int> processTree(const std::vector<int>& roots)
{
    std::vector<int> out;
    QList<int> look(roots.begin(), roots.end());
    while (!look.isEmpty()) {
        const int p = look.takeFirst();
        out.push_back(p);
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& c : children.readAll().split(' '))
                if (c.trimmed().toInt() > 0)
                    look << c.trimmed().toInt();
    }
    return out;
}

// Every descriptor of pid and its descendants, as "PID:FD=" and what it
// names ("/home/...", "socket:[123]").
inline QStringList descriptorsOfTree(int pid)
{
    QStringList named;
    for (const int p : processTree({pid})) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(p));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
            named << QStringLiteral("%1:%2=%3").arg(p).arg(fd, QString::fromLocal8Bit(target, n > 0 ? int(n) : 0));
        }
    }
    return named;
}
