#include "XfceDesktop.h"

#include "core/NativePath.h"
#include "desktops/SettingsChange.h"
#include "desktops/X11Root.h"

#include <algorithm>

#include <QRegularExpression>

namespace mf {

namespace {

const QString kPictureKey = QStringLiteral("last-image");
const QString kStyleKey = QStringLiteral("image-style");

// xfconf-query's answer for a property, or a channel, never written.
bool meansAbsent(const QString& error)
{
    return error.contains(QLatin1String("does not exist"));
}

} // namespace

XfceDesktop::XfceDesktop(DesktopSession session)
    : session_(std::move(session)), profile_(DesktopProfile::of(DesktopKind::Xfce)), tools_(session_.process)
{
}

bool XfceDesktop::query(QStringList args, QByteArray* out, QString* error)
{
    args.prepend(QStringLiteral("xfce4-desktop"));
    args.prepend(QStringLiteral("-c"));
    return tools_.run(QStringLiteral("xfconf-query"), args, out, error);
}

void XfceDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    QByteArray listing;
    QString why;
    if (!query({QStringLiteral("-l")}, &listing, &why)) {
        // A channel that was never written lists as an error: it is empty.
        if (!meansAbsent(why)) {
            done({false, why});
            return;
        }
        listing.clear();
    }
    // Every monitor and workspace has a picture and a style of its own:
    // /backdrop/screen0/monitor<NAME>/workspace<N>/last-image.
    static const QRegularExpression kPicture(
        QStringLiteral("^((/backdrop/screen\\d+/monitor([^/]+)/)workspace(\\d+)/)last-image$"));
    // Only the workspace shown now, where asked (the window manager says which).
    const int shownNow =
        request.allWorkspaces
            ? -1
            : x11::currentWorkspace(session_.process.value(QStringLiteral("DISPLAY")).toLocal8Bit()).value_or(0);
    QStringList prefixes, monitors;
    for (const QByteArray& line : listing.split('\n')) {
        const QRegularExpressionMatch m = kPicture.match(QString::fromUtf8(line).trimmed());
        if (!m.hasMatch() || (!request.screen.isEmpty() && m.captured(3) != request.screen))
            continue;
        if (!monitors.contains(m.captured(2)))
            monitors << m.captured(2);
        if (shownNow < 0 || m.captured(4).toInt() == shownNow)
            prefixes << m.captured(1);
    }
    if (monitors.isEmpty()) {
        // A desktop that has not written its monitors yet: the screens as Qt names them.
        const QStringList screens = request.screen.isEmpty() ? session_.screens : QStringList{request.screen};
        for (const QString& s : screens)
            monitors << QStringLiteral("/backdrop/screen0/monitor%1/").arg(s);
    }
    // A workspace never given a picture of its own gets one now.
    for (const QString& monitor : std::as_const(monitors)) {
        const QString workspace = monitor + QStringLiteral("workspace%1/").arg(std::max(shownNow, 0));
        if ((shownNow >= 0 || !std::any_of(prefixes.cbegin(), prefixes.cend(),
                                           [&](const QString& p) { return p.startsWith(monitor); })) &&
            !prefixes.contains(workspace))
            prefixes << workspace;
    }
    if (prefixes.isEmpty()) {
        done({false, QStringLiteral("XFCE lists no monitor whose background could be set.")});
        return;
    }
    const QString picture = QString::fromLocal8Bit(pathToNative(path));
    const QString style = *profile_.fitValue(request.fit);
    QList<Setting> settings;
    for (const QString& prefix : std::as_const(prefixes)) {
        settings.append({{}, prefix + kPictureKey, picture, {}});
        settings.append({{}, prefix + kStyleKey, style, {}});
    }
    done(SettingsChange::apply(*this, profile_.name, settings));
}

QStringList XfceDesktop::shown()
{
    QByteArray listing;
    QString why;
    QStringList files;
    if (!query({QStringLiteral("-l"), QStringLiteral("-v")}, &listing, &why))
        return files;
    // "<property> <value>", the value after the spaces that pad the names.
    for (const QByteArray& line : listing.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype gap = text.indexOf(QLatin1Char(' '));
        if (gap > 0 && text.left(gap).endsWith(QLatin1Char('/') + kPictureKey)) {
            const QString file = text.mid(gap).trimmed();
            if (file.startsWith(QLatin1Char('/')))
                files << file;
        }
    }
    return files;
}

bool XfceDesktop::read(const Setting& setting, Reading* now, QString* error)
{
    QByteArray out;
    QString why;
    now->exists = query({QStringLiteral("-p"), setting.key}, &out, &why);
    if (!now->exists && !meansAbsent(why)) {
        *error = why;
        return false;
    }
    now->value = now->stored = QString::fromUtf8(out).trimmed();
    return true;
}

bool XfceDesktop::write(const Setting& setting, const Reading& before, QString* error)
{
    QStringList args{QStringLiteral("-p"), setting.key};
    // A new property needs its type: the style is a number, the picture a path.
    if (!before.exists)
        args << QStringLiteral("-n") << QStringLiteral("-t")
             << (setting.key.endsWith(kStyleKey) ? QStringLiteral("int") : QStringLiteral("string"));
    args << QStringLiteral("-s") << setting.value;
    return query(args, nullptr, error);
}

bool XfceDesktop::restore(const Setting& setting, const Reading& before, QString* error)
{
    if (!before.exists)
        return query({QStringLiteral("-p"), setting.key, QStringLiteral("-r")}, nullptr, error);
    return query({QStringLiteral("-p"), setting.key, QStringLiteral("-s"), before.stored}, nullptr, error);
}

} // namespace mf
