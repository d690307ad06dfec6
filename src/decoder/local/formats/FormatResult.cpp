/*
 * Gives decoders one wording for their failures and one ending for their successes. Decoded pixels
 * go through finishPicture, which scales them, converts them to sRGB and wraps them with their
 * natural size. A finished result can then be shrunk by fitted, which does not convert the colours
 * again.
 */
#include "decoder/local/formats/FormatResult.h"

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
    return Failure{kComponentMissing,
                   QStringLiteral("%1 pictures cannot be opened: the %1 decoder is not installed. Install the package "
                                  "%2 and open the picture again")
                       .arg(QLatin1String(format), QLatin1String(package))};
}

DecodeResult finishPicture(QImage decoded, const ColourDescription& colour, const QSize& requested,
                           const QSize& natural)
{
    // A null image is reported as a failed allocation, so a decoder must return its own failure
    // for damaged data before coming here.
    if (decoded.isNull())
        return outOfMemory();
    // Taken before the scaling below replaces the decoded size.
    const QSize naturalSize = natural.isEmpty() ? decoded.size() : natural;
    if (!requested.isEmpty() && decoded.size() != requested) {
        // A size asked for from the checks' idea of the picture, which may
        // not know its crop box or orientation: where the proportions differ
        // (by more than rounding), the largest size within the one asked for
        // that keeps them.
        const QSize kept = decoded.size().scaled(requested, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        // 1000x667 asked for at 300x200 gives 299x200, mere rounding, so exactly 300x200 is made;
        // 3000x4000 asked for at 400x300 gives 225x300, and that is used.
        const bool proportional =
            qAbs(kept.width() - requested.width()) <= 1 && qAbs(kept.height() - requested.height()) <= 1;
        decoded = decoded.scaled(proportional ? requested : kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage shown = toDisplaySrgb(std::move(decoded), colour);
    if (shown.isNull())
        return outOfMemory();
    return Picture(PictureKind::Raster, std::move(shown), naturalSize);
}

DecodeResult fitted(DecodeResult result, const QSize& box)
{
    if (isError(result) || box.isEmpty())
        return result;
    // Both references point into result, which must stay alive until the new Picture is built.
    const Picture& p = pictureOf(result);
    const QImage& image = p.image();
    const QSize fit = Picture::fitInside(image.size(), box);
    if (p.vectorSource() || fit.isEmpty())
        return result;
    return Picture(p.kind(), image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), p.naturalSize());
}

} // namespace mf::formats
