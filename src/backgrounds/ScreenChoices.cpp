/*
 * Turns the per-screen picture choices into a compact JSON object keyed by screen name and back,
 * and answers look-ups from the map in between.
 */
#include "ScreenChoices.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace mf {

ScreenChoices ScreenChoices::fromText(const QString& text)
{
    ScreenChoices c;
    const QJsonObject all = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject one = it.value().toObject();
        const QString picture = one.value(QLatin1String("picture")).toString();
        const auto fit = fitFromWord(one.value(QLatin1String("fit")).toString());
        // An entry lacking a picture or a known fit word is dropped alone; the other screens keep
        // theirs.
        if (!picture.isEmpty() && fit)
            c.choices_[it.key()] = Choice{picture, *fit};
    }
    return c;
}

QString ScreenChoices::toText() const
{
    QJsonObject all;
    for (auto it = choices_.begin(); it != choices_.end(); ++it)
        all[it.key()] =
            QJsonObject{{QStringLiteral("picture"), it->picture}, {QStringLiteral("fit"), fitWord(it->fit)}};
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact));
}

std::optional<ScreenChoices::Choice> ScreenChoices::of(const QString& screen) const
{
    // An unknown screen gives nothing rather than a default Choice, so callers can put in their
    // own with value_or.
    const auto it = choices_.find(screen);
    if (it == choices_.end())
        return std::nullopt;
    return *it;
}

QStringList ScreenChoices::pictures() const
{
    QStringList all;
    for (const Choice& c : choices_)
        all << c.picture;
    return all;
}

} // namespace mf
