/*
 * Builds the results that picture decoders hand back: failures with a fixed code and wording, and
 * finished pictures that are scaled, colour-converted and carry their original size. Failures and
 * pictures share one return type, so a failure passes through the fitting step untouched.
 */
#include "decoder/formats/FormatResult.h"

namespace mf::formats {

Failure damaged()
{
    return Failure{kDamagedPicture, QStringLiteral("The picture data is damaged")};
}

Failure incomplete()
{
    return Failure{kDamagedPicture, QStringLiteral("The picture file is incomplete")};
}

Failure tooLarge()
{
    return Failure{kOutOfMemory, QStringLiteral("The picture is too large to open")};
}

Failure outOfMemory()
{
    return Failure{kOutOfMemory, QStringLiteral("Out of memory")};
}

Failure missingLibrary(const char* format, const char* package)
{
    // The two-argument arg() fills both %1 places with the format in a single pass.
    return Failure{kComponentMissing,
                   QStringLiteral("%1 pictures cannot be opened: the %1 decoder is not installed. Install the package "
                                  "%2 and open the picture again")
                       .arg(QLatin1String(format), QLatin1String(package))};
}

DecodeResult finishPicture(QImage decoded, const ColourDescription& colour, const QSize& requested)
{
    if (decoded.isNull())
        return outOfMemory();
    // Taken before scaling, so the picture still reports its full size when fewer pixels are kept.
    const QSize natural = decoded.size();
    // The requested size is met exactly, even if that changes the proportions.
    if (!requested.isEmpty() && decoded.size() != requested)
        decoded = decoded.scaled(requested, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage shown = toDisplaySrgb(std::move(decoded), colour);
    if (shown.isNull())
        return outOfMemory();
    return Picture(PictureKind::Raster, std::move(shown), natural);
}

DecodeResult fitted(DecodeResult result, const QSize& box)
{
    if (isError(result) || box.isEmpty())
        return result;
    const Picture& p = pictureOf(result);
    const QImage& image = p.image();
    if (p.vectorSource() || (image.width() <= box.width() && image.height() <= box.height()))
        return result;
    // A 4000x10 image in a 100x100 box scales to 100x0; expandedTo makes it 100x1, since an image
    // needs at least one row.
    const QSize fit = image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return Picture(p.kind(), image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), p.naturalSize());
}

} // namespace mf::formats
