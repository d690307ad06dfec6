/*
 * Moves files to the Trash one at a time through Desktop and gathers the failures into one
 * message. SendToRecycleBin chooses the paths and passes them to ShellDeleteFiles, which shows
 * that message; moveFilesToTrash only returns it, for callers that report failures themselves.
 * Both routes pass the paths through the NUL-separated source text and back.
 */
#include "Recycle.h"

#include "core/Errors.h"
#include "core/NativePath.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QFileInfo>
#include <QListWidget>

namespace mf {

void SendToRecycleBin(const QString& kind, const QListWidget* listBox, const QString& folder, const QString& fileName,
                      const QString& fullPath, const RecycleServices& services)
{
    QStringList paths;
    if (kind == QLatin1String("File")) {
        // The list is consulted only when both single names are empty. A current row with nothing
        // selected leaves paths empty, and no request is made.
        if (fileName.isEmpty() && fullPath.isEmpty() && listBox && listBox->currentRow() >= 0) {
            for (int i = 0; i < listBox->count(); ++i)
                if (listBox->item(i)->isSelected())
                    paths << folder + listBox->item(i)->text();
            if (!paths.isEmpty())
                ShellDeleteFiles(paths, services);
        } else if (!fileName.isEmpty()) {
            ShellDeleteFiles({folder + fileName}, services);
        } else if (!fullPath.isEmpty()) {
            ShellDeleteFiles({fullPath}, services);
        }
    }
}

// Two paths /a/x and /a/y become /a/x NUL /a/y NUL NUL; an empty list becomes a single NUL.
QString recycleSourceText(const QStringList& paths)
{
    QString text;
    for (const QString& p : paths) {
        text += p;
        text += QChar(0);
    }
    text += QChar(0);
    return text;
}

QStringList recycleSourcePaths(const QString& sourceText)
{
    QStringList paths;
    qsizetype start = 0;
    while (start < sourceText.size()) {
        const qsizetype end = sourceText.indexOf(QChar(0), start);
        // An empty piece is the closing NUL, so paths in a request must not be empty. Text after
        // the last NUL is not taken as a path.
        if (end < 0 || end == start)
            break;
        paths << sourceText.mid(start, end - start);
        start = end + 1;
    }
    return paths;
}

QString moveFilesToTrash(const QStringList& paths, Desktop& desktop)
{
    const QString request = recycleSourceText(paths);
    QStringList failed;
    for (const QString& path : recycleSourcePaths(request)) {
        QString why;
        // A refused file is noted by its bare name with the reason, and the loop goes on to the
        // next one.
        if (!desktop.moveToTrash(path, &why))
            failed << displayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)) + QStringLiteral(" (") + why +
                          QLatin1Char(')');
    }
    if (failed.isEmpty())
        return {};
    return failed.size() == 1
               ? QStringLiteral("The file %1 could not be moved to the Trash.").arg(failed.first())
               : QStringLiteral("These files could not be moved to the Trash:\n") + failed.join(QLatin1Char('\n'));
}

void ShellDeleteFiles(const QStringList& paths, const RecycleServices& services)
{
    const QString failed = moveFilesToTrash(paths, services.desktop);
    if (!failed.isEmpty())
        services.messages.show(services.parent, failed, errorCaption(kPathFileAccessError), MsgIcon::Critical);
}

} // namespace mf
