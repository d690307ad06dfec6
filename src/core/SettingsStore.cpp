/*
 * Turns the texts a subclass keeps into typed values and back: parsing lives here, storage behind
 * storedText and storeText. Most reads go through text, which fills in the table's default, then
 * through a conversion; the value_or after it covers text that is present but unreadable. Nothing
 * is cached, so a getter asks the subclass again on each call. Setters pass on storeText's result,
 * combined where several keys are written.
 */
#include "core/SettingsStore.h"

#include <algorithm>

namespace mf {

QString SettingsStore::text(const QString& key) const
{
    // Presence decides, not content: a stored empty text wins over the default, so an empty Width
    // stays empty instead of becoming "6315".
    return storedText(key).value_or(settingDefault(key));
}

std::optional<QRectF> SettingsStore::mainWindowRect(QPointF defaultTopLeft) const
{
    // An absent corner reads as its default written as text, as a stored one would.
    const auto left = toNumber(storedText(QStringLiteral("Left")).value_or(numberText(defaultTopLeft.x())));
    const auto top = toNumber(storedText(QStringLiteral("Top")).value_or(numberText(defaultTopLeft.y())));
    const auto width = toNumber(text(QStringLiteral("Width")));
    const auto height = toNumber(text(QStringLiteral("Height")));
    // Only the size must be positive; a corner may be negative. With Width and Height absent the
    // table gives 6315 by 6785.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRectF(*left, *top, *width, *height);
}

bool SettingsStore::setMainWindowRect(const QRectF& outer)
{
    bool ok = storeText(QStringLiteral("Height"), numberText(outer.height()));
    // storeText stands left of && so that it runs even after an earlier write failed; with ok
    // first, one failure would skip the remaining keys.
    ok = storeText(QStringLiteral("Width"), numberText(outer.width())) && ok;
    ok = storeText(QStringLiteral("Top"), numberText(outer.top())) && ok;
    ok = storeText(QStringLiteral("Left"), numberText(outer.left())) && ok;
    return ok;
}

std::optional<double> SettingsStore::splitter() const
{
    return toNumber(text(QStringLiteral("Splitter")));
}

std::optional<double> SettingsStore::splitterH() const
{
    return toNumber(text(QStringLiteral("SplitterH")));
}

bool SettingsStore::setSplitter(double twips)
{
    return storeText(QStringLiteral("Splitter"), numberText(twips));
}

bool SettingsStore::setSplitterH(double twips)
{
    return storeText(QStringLiteral("SplitterH"), numberText(twips));
}

QString SettingsStore::lastDir(const QString& fallback) const
{
    // Reads storedText directly, since text would put the table's empty default in place of the
    // fallback. A stored empty text is returned as it is.
    return storedText(QStringLiteral("LastDir")).value_or(fallback);
}

bool SettingsStore::setLastDir(const QString& folder)
{
    return storeText(QStringLiteral("LastDir"), folder);
}

bool SettingsStore::firstStart() const
{
    return toBoolean(text(QStringLiteral("First"))).value_or(true);
}

bool SettingsStore::setFirstStart(bool first)
{
    return storeText(QStringLiteral("First"), booleanText(first));
}

bool SettingsStore::alwaysLoad() const
{
    return toBoolean(text(QStringLiteral("AlwaysLoad"))).value_or(false);
}

bool SettingsStore::setAlwaysLoad(bool on)
{
    return storeText(QStringLiteral("AlwaysLoad"), booleanText(on));
}

DeleteMethod SettingsStore::deleteMethod() const
{
    // An absent key reads as the default "Recycle"; a present "recycle" or an empty text selects
    // Delete.
    return text(QStringLiteral("DeleteMethod")) == QLatin1String("Recycle") ? DeleteMethod::Recycle
                                                                            : DeleteMethod::Delete;
}

bool SettingsStore::setDeleteMethod(DeleteMethod method)
{
    return storeText(QStringLiteral("DeleteMethod"),
                     method == DeleteMethod::Recycle ? QStringLiteral("Recycle") : QStringLiteral("Delete"));
}

ThumbSide SettingsStore::thumbSide(const QString& key) const
{
    const QString stored = text(key);
    // Two parses tell the faults apart: "abc" fails here, while "40000" passes and fails below
    // because 16 bits end at 32767.
    if (!toNumber(stored))
        return {0, ThumbSide::Fault::NotANumber};
    const auto whole = toWholeNumber16(stored);
    if (!whole)
        return {0, ThumbSide::Fault::OutOfRange};
    return {*whole, ThumbSide::Fault::None};
}

ThumbSide SettingsStore::thumbHeight() const
{
    return thumbSide(QStringLiteral("ThumbHeight"));
}

ThumbSide SettingsStore::thumbWidth() const
{
    return thumbSide(QStringLiteral("ThumbWidth"));
}

bool SettingsStore::setThumbHeight(double whole)
{
    // Format 'f' keeps large values out of exponent form: 1234567 is written in full, not as
    // "1.23457e+06".
    return storeText(QStringLiteral("ThumbHeight"), QString::number(whole, 'f', 0));
}

bool SettingsStore::setThumbWidth(double whole)
{
    return storeText(QStringLiteral("ThumbWidth"), QString::number(whole, 'f', 0));
}

bool SettingsStore::autoCenter() const
{
    return toBoolean(text(QStringLiteral("AutoCenter"))).value_or(true);
}

int SettingsStore::slideshowSeconds() const
{
    bool ok = false;
    // "SlideshowSeconds" has no row in kSettingKeys, so an absent key reads as empty text, fails
    // toInt and gives 5, as "2.5" does. Whole numbers are clamped: 0 gives 1 and 90 gives 60.
    const int seconds = text(QStringLiteral("SlideshowSeconds")).trimmed().toInt(&ok);
    return ok ? std::clamp(seconds, 1, 60) : 5;
}

bool SettingsStore::slideshowShuffle() const
{
    return toBoolean(text(QStringLiteral("SlideshowShuffle"))).value_or(false);
}

bool SettingsStore::slideshowLoop() const
{
    return toBoolean(text(QStringLiteral("SlideshowLoop"))).value_or(true);
}

bool SettingsStore::setSlideshow(int seconds, bool shuffle, bool loop)
{
    // Each write gets its own variable so that all three are tried before the results are
    // combined.
    const bool a = storeText(QStringLiteral("SlideshowSeconds"), QString::number(std::clamp(seconds, 1, 60)));
    const bool b = storeText(QStringLiteral("SlideshowShuffle"), booleanText(shuffle));
    const bool c = storeText(QStringLiteral("SlideshowLoop"), booleanText(loop));
    return a && b && c;
}

bool SettingsStore::autoFit() const
{
    return toBoolean(text(QStringLiteral("AutoFit"))).value_or(false);
}

bool SettingsStore::setAutoCenter(bool on)
{
    return storeText(QStringLiteral("AutoCenter"), booleanText(on));
}

bool SettingsStore::setAutoFit(bool on)
{
    return storeText(QStringLiteral("AutoFit"), booleanText(on));
}

} // namespace mf
