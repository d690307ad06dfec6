/*
 * Keeps failures in the order they were added and turns them into one message's text and caption.
 */
#include "thumbnails/SkippedFiles.h"

#include "core/Errors.h"
#include "core/NativePath.h"

#include <QStringList>

#include <algorithm>

namespace mf {

void SkippedFiles::add(const QString& name, int number, const QString& description)
{
    files_.append(File{name, number, description});
}

QString SkippedFiles::text() const
{
    QStringList lines{files_.size() == 1 ? QStringLiteral("No thumbnail could be made for this file:")
                                         : QStringLiteral("No thumbnail could be made for these files:")};
    // With 23 files, 20 are named and the last line says "and 3 more."
    const int named = std::min(count(), kNamed);
    // One arg() call fills both places, so a "%2" inside a file name stays as it is.
    for (int i = 0; i < named; ++i)
        lines << QStringLiteral("%1 (%2)").arg(displayName(files_[i].name), files_[i].description);
    if (count() > named)
        lines << QStringLiteral("and %1 more.").arg(count() - named);
    return lines.join(QLatin1Char('\n'));
}

QString SkippedFiles::caption() const
{
    // True for an empty list too, hence the isEmpty() test before first() is read below.
    const bool shared =
        std::all_of(files_.begin(), files_.end(), [this](const File& f) { return f.number == files_.first().number; });
    return shared && !files_.isEmpty() ? errorCaption(files_.first().number) : QStringLiteral("Error:");
}

} // namespace mf
