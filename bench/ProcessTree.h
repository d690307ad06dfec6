#pragma once

// A process and its descendants alive now, read from /proc: a decode worker
// runs below bubblewrap, two levels under the process the pool started.

#include <QFile>
#include <QList>

#include <vector>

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
