#include "FileTypeFilter.h"

#include <QStringList>

namespace mf {

FileTypeFilter FileTypeFilter::clicked(FileType type) const
{
    return only_ == type ? FileTypeFilter() : FileTypeFilter(type);
}

QString FileTypeFilter::patternOf(FileType type)
{
    switch (type) {
    case FileType::Bmp:
        return QStringLiteral("*.BMP");
    case FileType::Gif:
        return QStringLiteral("*.GIF");
    case FileType::Jpg:
        return QStringLiteral("*.JPG;*.JPEG;*.JPE;*.JFIF");
    case FileType::Ico:
        return QStringLiteral("*.ICO");
    case FileType::Wmf:
        return QStringLiteral("*.WMF");
    case FileType::Png:
        return QStringLiteral("*.PNG");
    case FileType::Webp:
        return QStringLiteral("*.WEBP");
    }
    return {};
}

QString FileTypeFilter::caption(FileType type)
{
    switch (type) {
    case FileType::Bmp:
        return QStringLiteral("&BMP");
    case FileType::Gif:
        return QStringLiteral("&GIF");
    case FileType::Jpg:
        return QStringLiteral("&JPG");
    case FileType::Ico:
        return QStringLiteral("&ICO");
    case FileType::Wmf:
        return QStringLiteral("WMF");
    case FileType::Png:
        return QStringLiteral("PNG");
    case FileType::Webp:
        return QStringLiteral("WEBP");
    }
    return {};
}

QString FileTypeFilter::objectName(FileType type)
{
    return QStringLiteral("mnuFileTypes_") + QString(caption(type)).remove(QLatin1Char('&'));
}

QString FileTypeFilter::pattern() const
{
    if (only_)
        return patternOf(*only_);
    QStringList all;
    for (FileType t : kFileTypes)
        all << patternOf(t);
    return all.join(QLatin1Char(';'));
}

QString FileTypeFilter::statusText() const
{
    // A format's first pattern names it: "*.JPG" for every JPEG spelling.
    return only_ ? patternOf(*only_).section(QLatin1Char(';'), 0, 0) : QStringLiteral("All Supported Formats ");
}

} // namespace mf
