/*
 * Lists the screens Qt knows in physical pixels, and turns the screen name of a request into the
 * names to set, or into an error text when it matches none.
 */
#include "ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace mf {

QList<ScreenInfo> ScreenInfo::ofSystem()
{
    QList<ScreenInfo> all;
    for (const QScreen* s : QGuiApplication::screens()) {
        // Qt 6.4 reads the line feed that ends a monitor's name in its EDID
        // as a trailing "-": no model name ends so.
        QString name = s->model();
        if (name.endsWith(QLatin1Char('-')))
            name.chop(1);
        const QString model = (s->manufacturer() + QLatin1Char(' ') + name.trimmed()).trimmed();
        const qreal ratio = s->devicePixelRatio();
        const QRect g = s->geometry();
        // A screen of 1280x720 at ratio 1.5 is stored as 1920x1080. Position and size are rounded
        // separately.
        all.append({s->name(), model,
                    QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                          qRound(g.height() * ratio))});
    }
    return all;
}

QString ScreenInfo::unknownScreen(const QString& name, const QStringList& screens)
{
    if (name.isEmpty() || screens.contains(name))
        return {};
    return QStringLiteral("There is no screen named %1 (the screens are: %2).")
        .arg(name, screens.isEmpty() ? QStringLiteral("none") : screens.join(QStringLiteral(", ")));
}

QStringList ScreenInfo::chosen(const QString& name, const QStringList& screens, QString* error)
{
    *error = unknownScreen(name, screens);
    // The text in `error` is the only sign of refusal: an empty list without a text means that
    // `screens` itself was empty.
    if (!error->isEmpty())
        return {};
    return name.isEmpty() ? screens : QStringList{name};
}

} // namespace mf
