#pragma once

#include "core/Category.h"

#include <QByteArray>
#include <QString>

namespace mf {

// categories.ini: records of two lines, name then folder, each line ending with
// CR LF. A line ends at a CR (a LF after it is skipped) or at a lone LF; a last
// line without an end runs to the end of the file. A name with no folder line
// after it adds nothing.
CategoryArray parseCategories(const QByteArray& bytes);
QByteArray serializeCategories(const CategoryArray& categories, int count);

// Reads the file; a missing file is created empty. False (with what was read
// before the failure kept in `out`) when it cannot be read.
bool readCategoriesFile(const QString& path, CategoryArray& out);

// Writes the first `count` categories atomically: a failed write leaves the
// previous file whole. False with a reason on failure.
bool writeCategoriesFile(const QString& path, const CategoryArray& categories, int count, QString* error = nullptr);

// The five categories written on the first start, their folders below dataDir
// (which ends with '/').
CategoryArray defaultCategories(const QString& dataDir);

} // namespace mf
