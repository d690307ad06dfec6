/*
 * Works out the folders the program uses and the path of its categories file. Paths are computed
 * afresh on each call, so an override given to a setter takes effect at the next lookup. Folder
 * results end in '/', which lets callers append a name directly.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mf::AppPaths {

namespace {
QString g_programDir;
QString g_categoriesFile;

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool isWritableDir(const QString& dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}
}  // namespace

QString programDir()
{
    if (!g_programDir.isEmpty())
        return withSlash(g_programDir);
    return withSlash(QCoreApplication::applicationDirPath());
}

QString dataDir()
{
    const QString prog = programDir();
    // A categories folder settles it even when the program folder is read-only; an installed data
    // folder is tried only when both tests fail.
    if (QFileInfo(prog + QStringLiteral("categories")).isDir() || isWritableDir(prog))
        return prog;
#ifdef MF_INSTALL_DATADIR_REL
    const QString installed = QDir::cleanPath(prog + QStringLiteral(MF_INSTALL_DATADIR_REL));
    if (QFileInfo(installed).isDir())
        return withSlash(installed);
#endif
    return prog;
}

QString categoriesFile()
{
    if (!g_categoriesFile.isEmpty())
        return g_categoriesFile;
    const QString prog = programDir();
    if (isWritableDir(prog))
        return prog + QStringLiteral("categories.ini");
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // writableLocation only names the folder, so it may still have to be created.
    QDir().mkpath(userDir);
    return withSlash(userDir) + QStringLiteral("categories.ini");
}

void setProgramDirForTesting(const QString& dir)
{
    g_programDir = dir;
}

void setCategoriesFileForTesting(const QString& path)
{
    g_categoriesFile = path;
}

}  // namespace mf::AppPaths
