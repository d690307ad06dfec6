/*
 * Keeps the state of a self-changing background and picks the next picture from it. The state
 * travels as text: fromText reads it, refresh fits the order to the folder's present contents,
 * step moves position to a usable picture, and toText writes it back. step leaves history alone,
 * so the caller notes the picture with shown; a later reshuffle reads the last entry to avoid a
 * repeat. Whenever a shuffle runs, seed is replaced by a number drawn from its own generator, so
 * the saved text carries the randomness on.
 */
#include "RotationState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <random>

namespace mf {

namespace {

QJsonArray toArray(const QStringList& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

QStringList fromArray(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list << v.toString();
    return list;
}

} // namespace

std::optional<RotationState> RotationState::fromText(const QString& text)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    RotationState s;
    s.folder = o.value(QLatin1String("folder")).toString();
    // The folder is the one field that must be there; text that is not a JSON object reads as an
    // empty object and ends here too.
    if (s.folder.isEmpty())
        return std::nullopt;
    s.source = o.value(QLatin1String("source")).toString();
    s.minutes = std::clamp(o.value(QLatin1String("minutes")).toInt(15), kMinMinutes, kMaxMinutes);
    s.shuffle = o.value(QLatin1String("shuffle")).toBool();
    s.perScreen = o.value(QLatin1String("perScreen")).toBool();
    s.fit = fitFromWord(o.value(QLatin1String("fit")).toString()).value_or(BackgroundFit::Fill);
    s.desktop = o.value(QLatin1String("desktop")).toString();
    s.order = fromArray(o.value(QLatin1String("order")));
    // For an empty order both bounds are -1, so the position becomes -1; with 4 names a stored 9
    // becomes 3.
    s.position = std::clamp(o.value(QLatin1String("position")).toInt(-1), -1, int(s.order.size()) - 1);
    s.history = fromArray(o.value(QLatin1String("history")));
    s.seed = quint32(o.value(QLatin1String("seed")).toDouble(1));
    return s;
}

QString RotationState::toText() const
{
    const QJsonObject o{{QStringLiteral("source"), source},       {QStringLiteral("folder"), folder},
                        {QStringLiteral("minutes"), minutes},     {QStringLiteral("shuffle"), shuffle},
                        {QStringLiteral("perScreen"), perScreen}, {QStringLiteral("fit"), fitWord(fit)},
                        {QStringLiteral("desktop"), desktop},     {QStringLiteral("order"), toArray(order)},
                        {QStringLiteral("position"), position},   {QStringLiteral("history"), toArray(history)},
                        {QStringLiteral("seed"), double(seed)}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void RotationState::refresh(const QStringList& pictures)
{
    if (!shuffle) {
        // The folder's order as it is now, on from the picture shown last
        // (or the last one before it that is still there).
        QString from;
        // With a, b, c, d at position 2 and c deleted, i goes from 2 to 1 and finds b, so the next
        // step forward shows d.
        for (int i = std::min(position, int(order.size()) - 1); i >= 0 && from.isEmpty(); --i)
            if (pictures.contains(order[i]))
                from = order[i];
        order = pictures;
        position = from.isEmpty() ? -1 : int(order.indexOf(from));
        return;
    }
    const QString current = position >= 0 && position < order.size() ? order[position] : QString();
    QStringList kept;
    int newPosition = -1;
    for (int i = 0; i < order.size(); ++i) {
        if (!pictures.contains(order[i]))
            continue;
        // Counted over the kept names: with d, a, c, b at position 2 and a gone, d gives 0 and c
        // gives 1, which is the place of c in d, c, b.
        if (i <= position)
            newPosition = int(kept.size());
        kept << order[i];
    }
    QStringList added;
    for (const QString& p : pictures) {
        if (!kept.contains(p))
            added << p;
    }
    if (!added.isEmpty()) {
        std::mt19937 random(seed);
        std::shuffle(added.begin(), added.end(), random);
        seed = random();
    }
    order = kept + added;
    position = newPosition;
    if (!current.isEmpty() && order.contains(current))
        position = int(order.indexOf(current));
}

void RotationState::reshuffle(const QString& avoidFirst)
{
    std::mt19937 random(seed);
    std::shuffle(order.begin(), order.end(), random);
    // With 4 names the index drawn is 1 to 3, so the first is never swapped with itself. The size
    // check also keeps the modulo from dividing by zero.
    if (order.size() > 1 && order.first() == avoidFirst)
        std::swap(order[0], order[int(random() % quint32(order.size() - 1)) + 1]);
    seed = random();
}

QString RotationState::step(bool forward, const std::function<bool(const QString&)>& usable)
{
    const int n = int(order.size());
    for (int tried = 0; tried < n; ++tried) {
        if (forward) {
            ++position;
            if (position >= n) {
                position = 0;
                if (shuffle)
                    reshuffle(history.isEmpty() ? QString() : history.last());
            }
        } else {
            position = position <= 0 ? n - 1 : position - 1;
        }
        if (usable(order[position]))
            return order[position];
    }
    return {};
}

void RotationState::shown(const QString& name)
{
    history << name;
    while (history.size() > kHistory)
        history.removeFirst();
}

} // namespace mf
