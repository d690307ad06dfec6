#pragma once

#include <QString>

#include <optional>

namespace mf {

// The picture formats the File Types menu offers one by one.
enum class FileType { Bmp, Gif, Jpg, Ico, Wmf, Png, Webp, Avif, Heic, Jxl, Tiff, Svg };
inline constexpr FileType kFileTypes[] = {FileType::Bmp,  FileType::Gif, FileType::Jpg,  FileType::Ico,
                                          FileType::Wmf,  FileType::Png, FileType::Webp, FileType::Avif,
                                          FileType::Heic, FileType::Jxl, FileType::Tiff, FileType::Svg};

// The file-type filter of the file list: every supported format, or one. A
// click on a format shows only it; a click on the format already shown, or
// on All Supported, shows them all again.
class FileTypeFilter {
public:
    FileTypeFilter() = default;
    explicit FileTypeFilter(FileType only) : only_(only) {}

    bool isAll() const { return !only_; }
    std::optional<FileType> only() const { return only_; }

    // The filter after a click on a format's item, or on All Supported.
    FileTypeFilter clicked(FileType type) const;
    FileTypeFilter clickedAll() const { return {}; }

    // The wildcard patterns the list matches names against.
    QString pattern() const;
    // What the status bar shows for it.
    QString statusText() const;

    // The menu item's caption and object name of a format.
    static QString caption(FileType type);
    static QString objectName(FileType type);
    // The patterns of one format (a JPEG is also .jpeg, .jpe or .jfif).
    static QString patternOf(FileType type);

    bool operator==(const FileTypeFilter&) const = default;

private:
    std::optional<FileType> only_;
};

} // namespace mf
