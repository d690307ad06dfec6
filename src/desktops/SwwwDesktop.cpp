/*
 * Shows pictures through the daemon's client program: img sets one output, query tells what each
 * shows. set() asks query for the outputs, makes a setting of each chosen one and lets
 * SettingsChange drive read(), write() and restore(). The answer does not name the fit, so the
 * resize word travels in resize_ from set() to write() and is not compared afterwards.
 */
#include "SwwwDesktop.h"

#include "desktops/ScreenInfo.h"
#include "desktops/SettingsChange.h"

namespace mf {

namespace {

// How the daemon resizes a picture for a fit, or nothing where it has none.
std::optional<QString> resizeOf(BackgroundFit fit)
{
    switch (fit) {
    case BackgroundFit::Fill:
        return QStringLiteral("crop");
    case BackgroundFit::Fit:
        return QStringLiteral("fit");
    case BackgroundFit::Centre:
        return QStringLiteral("no");
    default:
        return std::nullopt;
    }
}

} // namespace

// session_ is declared before tools_ and so is filled first; tools_ takes its environment from it,
// not from the moved parameter.
SwwwDesktop::SwwwDesktop(DesktopSession session, QString program)
    : session_(std::move(session)), tools_(session_.process), program_(std::move(program))
{
}

QMap<QString, QString> SwwwDesktop::fromQuery(const QByteArray& answer)
{
    // "OUTPUT: 1920x1080, scale: 1, currently displaying: image: FILE", or
    // "... currently displaying: color: 000000" for an output without one.
    QMap<QString, QString> shown;
    const QByteArray displaying = "currently displaying: ", image = "image: ";
    for (const QByteArray& line : answer.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const qsizetype at = line.indexOf(displaying);
        // The first colon ends the output's name, so "DP-1: 1920x1080, scale: 1, currently
        // displaying: image: /a.png" gives DP-1 and /a.png. A line without the marker has `at` -1
        // and is skipped. An output showing a colour stays in the map with an empty string, so
        // that set() can still choose it.
        if (colon <= 0 || at < colon)
            continue;
        const QByteArray what = line.mid(at + displaying.size());
        shown.insert(QString::fromUtf8(line.left(colon)).trimmed(),
                     what.startsWith(image) ? QString::fromUtf8(what.mid(image.size())).trimmed() : QString());
    }
    return shown;
}

bool SwwwDesktop::query(QMap<QString, QString>* shown, QString* error)
{
    QByteArray out;
    if (!tools_.run(program_, {QStringLiteral("query")}, &out, error))
        return false;
    *shown = fromQuery(out);
    return true;
}

// False also when the client is not installed, since the reason is dropped.
bool SwwwDesktop::runs()
{
    QMap<QString, QString> shown;
    QString why;
    return query(&shown, &why);
}

QStringList SwwwDesktop::shown()
{
    QMap<QString, QString> all;
    QString why;
    QStringList files;
    if (query(&all, &why)) {
        for (const QString& file : std::as_const(all))
            if (!file.isEmpty())
                files << file;
    }
    return files;
}

bool SwwwDesktop::img(const QString& output, const QString& file, const QString& resize, QString* error)
{
    // The -- ends the options, so a file name that begins with a dash is still taken as the file.
    return tools_.run(program_,
                      {QStringLiteral("img"), QStringLiteral("-o"), output, QStringLiteral("--resize"), resize,
                       QStringLiteral("--"), file},
                      nullptr, error);
}

void SwwwDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    const std::optional<QString> resize = resizeOf(request.fit);
    if (!resize) {
        done({false, QStringLiteral("%1 has no \"%2\" fit (it has Fill, Fit and Centre).")
                         .arg(program_, fitLabel(request.fit))});
        return;
    }
    resize_ = *resize;
    QMap<QString, QString> all;
    QString why;
    if (!query(&all, &why)) {
        done({false, why});
        return;
    }
    const QStringList names = ScreenInfo::chosen(request.screen, all.keys(), &why);
    if (!why.isEmpty()) {
        done({false, why});
        return;
    }
    QList<Setting> settings;
    // The fit stays empty here and in read(), so the comparison in SettingsChange rests on the
    // picture alone.
    for (const QString& name : std::as_const(names))
        settings.append({{}, name, path, {}});
    done(SettingsChange::apply(*this, program_, settings));
}

bool SwwwDesktop::read(const Setting& setting, Reading* now, QString* error)
{
    QMap<QString, QString> all;
    if (!query(&all, error))
        return false;
    now->value = all.value(setting.key);
    now->exists = !now->value.isEmpty();
    return true;
}

bool SwwwDesktop::write(const Setting& setting, const Reading& /*before*/, QString* error)
{
    return img(setting.key, setting.value, resize_, error);
}

// An output that showed no picture counts as put back without a call, and keeps the new one.
bool SwwwDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    // Its fit is not known afterwards: the old picture comes back filled.
    return !before.exists || before.value.isEmpty() || img(setting.key, before.value, QStringLiteral("crop"), error);
}

} // namespace mf
