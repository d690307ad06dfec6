#pragma once

#include <QString>

namespace mf {

// Where the program finds its own files.
namespace AppPaths {

// The folder that holds the executable, ending with '/'.
QString programDir();

// The folder that holds the default category folders and the help: the program's
// folder in a build tree or a portable copy, the installed data folder otherwise.
// Ends with '/'.
QString dataDir();

// categories.ini: beside the program while its folder is writable, otherwise in
// the user's data folder.
QString categoriesFile();

// The installed data folder, or empty when running from a build tree or a
// portable copy.
QString installedDataDir();

// The folder a first start opens (no stored last folder): the user's Pictures
// folder when there is one; else, for a build tree or a portable copy, the
// first of the sample category folders it carries (else its own folder), and
// for an installed copy the home folder.
QString firstStartDir();

// Overrides for tests (empty restores the default).
void setProgramDirForTesting(const QString& dir);
void setCategoriesFileForTesting(const QString& path);

} // namespace AppPaths

} // namespace mf
