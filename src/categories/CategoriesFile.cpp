/*
 * Turns the category list into bytes and back, and moves those bytes from and to disk. Reading
 * goes through parseCategories, which takes lines in pairs from readLine; writing goes through
 * serializeCategories and a QSaveFile. Names and folders pass through pathFromNative on the way in
 * and pathToNative on the way out. The functions share no state: the caller holds the categories.
 */
#include "CategoriesFile.h"

#include "core/NativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mf {

namespace {

// Reads one line from `pos`; false when already at the end.
bool readLine(const QByteArray& bytes, qsizetype& pos, QByteArray& line)
{
    if (pos >= bytes.size())
        return false;
    qsizetype end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    line = bytes.mid(pos, end - pos);
    pos = end;
    // CR LF counts as one line end: for "Wood\r\nA" the line is the 4 bytes before the CR, and pos
    // goes from 0 to 6.
    if (pos < bytes.size() && bytes[pos] == '\r') {
        ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
    } else if (pos < bytes.size() && bytes[pos] == '\n') {
        ++pos;
    }
    return true;
}

} // namespace

CategoryArray parseCategories(const QByteArray& bytes)
{
    CategoryArray out;
    qsizetype pos = 0;
    QByteArray name;
    QByteArray dir;
    while (pos < bytes.size()) {
        // A blank line counts as a line, so the lines A, x, blank, B, y give A with x, then an
        // empty name with folder B, and y is dropped.
        if (!readLine(bytes, pos, name) || !readLine(bytes, pos, dir))
            break;
        // Lines are kept as the bytes they hold: one that is not UTF-8 (written
        // on another system's code page) comes back unchanged when saved.
        out.append(Category{pathFromNative(name), pathFromNative(dir)});
    }
    return out;
}

QByteArray serializeCategories(const CategoryArray& categories, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // A count above the list's size is harmless: 5 with 3 categories writes 3 records.
        if (i >= categories.size())
            continue;
        out += pathToNative(categories[i].Name);
        out += "\r\n";
        out += pathToNative(categories[i].Directory);
        out += "\r\n";
    }
    return out;
}

bool readCategoriesFile(const QString& path, CategoryArray& out)
{
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A categories file is a few lines; anything far larger is not one.
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    const QByteArray bytes = file.read(kMaxBytes);
    // Appends, so entries already in `out` stay ahead of those from the file.
    out += parseCategories(bytes);
    return true;
}

bool writeCategoriesFile(const QString& path, const CategoryArray& categories, int count, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = serializeCategories(categories, count);
    // A short write counts as a failure too; cancelling discards the temporary file.
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The new content replaces the old file only here.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

CategoryArray defaultCategories(const QString& dataDir)
{
    const QString base = dataDir + QStringLiteral("categories/");
    return {
        {QStringLiteral("Cosmic"), base + QStringLiteral("cosmic")},
        {QStringLiteral("Misc"), base + QStringLiteral("misc")},
        {QStringLiteral("Wood"), base + QStringLiteral("wood")},
        {QStringLiteral("Stone"), base + QStringLiteral("stone")},
        {QStringLiteral("Web Background"), base + QStringLiteral("web")},
    };
}

} // namespace mf
