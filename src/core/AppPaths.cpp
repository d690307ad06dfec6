#include "core/AppPaths.h"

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
} // namespace

QString programDir()
{
    if (!g_programDir.isEmpty())
        return withSlash(g_programDir);
    return withSlash(QCoreApplication::applicationDirPath());
}

// The installed data folder, when the program runs from an installed layout
// (<prefix>/bin beside <prefix>/share/marrowfen-browser) rather than from a
// build tree or a portable copy that carries its own categories/ folder.
QString installedDataDir()
{
#ifdef MF_INSTALL_DATADIR_REL
    const QString prog = programDir();
    if (QFileInfo(prog + QStringLiteral("categories")).isDir())
        return {};
    const QString installed = QDir::cleanPath(prog + QStringLiteral(MF_INSTALL_DATADIR_REL));
    if (QFileInfo(installed).isDir())
        return withSlash(installed);
#endif
    return {};
}

QString dataDir()
{
    const QString installed = installedDataDir();
    return installed.isEmpty() ? programDir() : installed;
}

QString categoriesFile()
{
    if (!g_categoriesFile.isEmpty())
        return g_categoriesFile;
    const QString prog = programDir();
    if (installedDataDir().isEmpty() && isWritableDir(prog))
        return prog + QStringLiteral("categories.ini");
    // An installed program keeps the user's categories in the user's data folder.
    QString userDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    userDir = withSlash(userDir) + QStringLiteral("Marrowfen Browser");
    QDir().mkpath(userDir);
    return withSlash(userDir) + QStringLiteral("categories.ini");
}

QString firstStartDir()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return withSlash(pictures);
    if (!installedDataDir().isEmpty())
        return withSlash(QDir::homePath());
    // A build tree or a portable copy: the first of the pictures it carries.
    const QString samples = programDir() + QStringLiteral("categories/");
    const QStringList folders = QDir(samples).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return folders.isEmpty() ? programDir() : samples + folders.first() + QLatin1Char('/');
}

void setProgramDirForTesting(const QString& dir)
{
    g_programDir = dir;
}

void setCategoriesFileForTesting(const QString& path)
{
    g_categoriesFile = path;
}

} // namespace mf::AppPaths
