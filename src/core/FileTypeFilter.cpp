/*
 * Turns the chosen file type, or the lack of one, into wildcard patterns, menu texts and status
 * text. One table supplies the captions and patterns, so a new format needs a row there as well as
 * its entries in FileType and kFileTypes.
 */
#include "FileTypeFilter.h"

#include <QStringList>

namespace mf {

FileTypeFilter FileTypeFilter::clicked(FileType type) const
{
    // An empty only_ equals no type, so a click while all formats are shown selects that format.
    return only_ == type ? FileTypeFilter() : FileTypeFilter(type);
}

namespace {

// Each format's menu caption and the patterns its files match.
struct FormatInfo {
    FileType type;
    const char* caption;
    const char* patterns;
};
constexpr FormatInfo kFormats[] = {
    {FileType::Bmp, "&BMP", "*.BMP"},
    {FileType::Gif, "&GIF", "*.GIF"},
    {FileType::Jpg, "&JPG", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
    {FileType::Ico, "&ICO", "*.ICO"},
    {FileType::Wmf, "WMF", "*.WMF"},
    {FileType::Png, "PNG", "*.PNG"},
    {FileType::Webp, "WEBP", "*.WEBP"},
    {FileType::Avif, "AVIF", "*.AVIF"},
    {FileType::Heic, "HEIC", "*.HEIC;*.HEIF"},
    {FileType::Jxl, "JXL", "*.JXL"},
    {FileType::Tiff, "TIFF", "*.TIF;*.TIFF"},
    {FileType::Svg, "SVG", "*.SVG;*.SVGZ"},
};

const FormatInfo& infoOf(FileType type)
{
    for (const FormatInfo& f : kFormats)
        if (f.type == type)
            return f;
    // A type without a row would get the BMP entry.
    return kFormats[0];
}

} // namespace

QString FileTypeFilter::patternOf(FileType type)
{
    return QLatin1String(infoOf(type).patterns);
}

QString FileTypeFilter::caption(FileType type)
{
    return QLatin1String(infoOf(type).caption);
}

QString FileTypeFilter::objectName(FileType type)
{
    // The menu's mnemonic mark is dropped: "&JPG" gives "mnuFileTypes_JPG".
    return QStringLiteral("mnuFileTypes_") + QString(caption(type)).remove(QLatin1Char('&'));
}

QString FileTypeFilter::pattern() const
{
    if (only_)
        return patternOf(*only_);
    QStringList all;
    // The order of kFileTypes decides the result, which starts "*.BMP;*.GIF;*.JPG;*.JPEG".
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
