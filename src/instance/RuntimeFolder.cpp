/*
 * Checks the folder named by XDG_RUNTIME_DIR in one chain of tests: the first that fails sets why,
 * and only a folder that passes them all sets path.
 */
#include "RuntimeFolder.h"

#include "core/NativePath.h"

#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace mf {

RuntimeFolder RuntimeFolder::find(const QProcessEnvironment& environment)
{
    RuntimeFolder folder;
    QString path = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (path.isEmpty())
        return folder;
    // "/run/user/1000//" becomes "/run/user/1000", while "/" stays. With a trailing '/' lstat
    // would follow a link instead of seeing it.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    struct stat st {};
    // Mode 0700 leaves no bits under 077; 0750 leaves 050 and is turned down.
    if (!path.startsWith(QLatin1Char('/')))
        folder.why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not an absolute path").arg(displayName(path));
    else if (::lstat(pathToNative(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        folder.why = QStringLiteral("XDG_RUNTIME_DIR (%1) is not a folder").arg(displayName(path));
    else if (st.st_uid != ::getuid())
        folder.why = QStringLiteral("XDG_RUNTIME_DIR (%1) belongs to another user").arg(displayName(path));
    else if ((st.st_mode & 077) != 0)
        folder.why = QStringLiteral("XDG_RUNTIME_DIR (%1) is open to other users").arg(displayName(path));
    else
        folder.path = path;
    return folder;
}

} // namespace mf
