/*
 * Translates background fits to and from their words and labels through one table, kFits, and
 * picks the fit for a picture whose user has not chosen one.
 */
#include "BackgroundFit.h"

namespace mf {

namespace {

struct FitName {
    BackgroundFit fit;
    const char* word;
    const char* label;
};

// The order here is the order allFits() returns, and the first row is what nameOf() falls back to
// for a value not in the table.
constexpr FitName kFits[] = {
    {BackgroundFit::Fill, "fill", "Fill"},          {BackgroundFit::Fit, "fit", "Fit"},
    {BackgroundFit::Stretch, "stretch", "Stretch"}, {BackgroundFit::Centre, "centre", "Centre"},
    {BackgroundFit::Tile, "tile", "Tile"},          {BackgroundFit::Span, "span", "Span"},
};

const FitName& nameOf(BackgroundFit fit)
{
    for (const FitName& n : kFits) {
        if (n.fit == fit)
            return n;
    }
    return kFits[0];
}

} // namespace

QList<BackgroundFit> allFits()
{
    QList<BackgroundFit> fits;
    for (const FitName& n : kFits)
        fits << n.fit;
    return fits;
}

QString fitWord(BackgroundFit fit)
{
    return QString::fromLatin1(nameOf(fit).word);
}

QString fitLabel(BackgroundFit fit)
{
    return QString::fromLatin1(nameOf(fit).label);
}

std::optional<BackgroundFit> fitFromWord(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("center"))
        return BackgroundFit::Centre;
    for (const FitName& n : kFits) {
        if (w == QLatin1String(n.word))
            return n.fit;
    }
    // An unknown or empty word gives no fit, leaving the choice of a default to the caller.
    return std::nullopt;
}

bool isSmallPicture(const QSize& picture, const QSize& screen)
{
    if (picture.isEmpty() || screen.isEmpty())
        return false;
    // Strictly less than half on both sides: on a 1920 by 1080 screen 900 by 500 is small, but 960
    // by 500 is not, as 1920 < 1920 fails.
    return picture.width() * 2 < screen.width() && picture.height() * 2 < screen.height();
}

BackgroundFit defaultFitFor(const QSize& picture, const QSize& screen, BackgroundFit remembered)
{
    if (remembered == BackgroundFit::Tile || remembered == BackgroundFit::Centre)
        return remembered;
    return isSmallPicture(picture, screen) ? BackgroundFit::Centre : remembered;
}

} // namespace mf
