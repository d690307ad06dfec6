/*
 * Keeps a list of file names, one per line and oldest first, in the folder it describes, and
 * deletes listed files that have fallen out of use. The list is read afresh whenever it is needed
 * and replaced whole through QSaveFile, so a write that fails leaves the old list standing.
 * Callers pass full paths while the list holds bare names; folder_ joins the two by plain
 * concatenation.
 */
#include "BackgroundCopies.h"

#include "core/NativeFs.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace mf {

const QString BackgroundCopies::kListName = QStringLiteral(".marrowfen-browser-copies");

BackgroundCopies::BackgroundCopies(QString folder) : folder_(std::move(folder)) {}

QStringList BackgroundCopies::own() const
{
    QFile f;
    if (!native::openForRead(folder_ + kListName, f))
        return {};
    QStringList names;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line);
        // Only plain names in this folder: a line naming another place is ignored.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") &&
            name != QLatin1String(".") && !names.contains(name))
            names << name;
    }
    return names;
}

bool BackgroundCopies::write(const QStringList& names) const
{
    QSaveFile out(folder_ + kListName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString& name : names)
        out.write(name.toUtf8() + '\n');
    return out.commit();
}

bool BackgroundCopies::isNamed(const QString& name, const QStringList& named) const
{
    const QString path = folder_ + name;
    for (const QString& n : named) {
        if (!n.isEmpty() && QDir::cleanPath(n) == path)
            return true;
    }
    return false;
}

void BackgroundCopies::use(const QString& path, bool madeNow)
{
    if (!path.startsWith(folder_))
        return;
    const QString name = path.mid(folder_.size());
    QStringList names = own();
    if (!madeNow && !names.contains(name))
        return;
    // Removing before appending moves a reused name to the newest end: a, b, c with a used again
    // becomes b, c, a.
    names.removeAll(name);
    names << name;
    write(names);
}

void BackgroundCopies::discard(const QString& path, const QStringList& named)
{
    if (!path.startsWith(folder_))
        return;
    const QString name = path.mid(folder_.size());
    if (isNamed(name, named))
        return;
    native::removeFile(path);
    QStringList names = own();
    if (names.removeAll(name) > 0)
        write(names);
}

QStringList BackgroundCopies::prune(const QStringList& named)
{
    const QStringList names = own();
    QStringList kept, removed;
    int spare = kHistory;
    // Newest first: the first kHistory that nothing names stay as the history.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const QString& name = names[i];
        // A listed file that is already gone is left out of kept, and so drops off the list.
        if (!native::pathExists(folder_ + name))
            continue;
        // A named copy passes before spare is touched, so it uses up none of the history: of eight
        // unnamed copies and one named, the named one and five others stay.
        if (isNamed(name, named) || spare-- > 0) {
            kept.prepend(name);
            continue;
        }
        // A file that cannot be deleted stays listed, so a later prune tries it again.
        if (native::removeFile(folder_ + name) == 0)
            removed << folder_ + name;
        else
            kept.prepend(name);
    }
    if (kept != names)
        write(kept);
    return removed;
}

} // namespace mf
