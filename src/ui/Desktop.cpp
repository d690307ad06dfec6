#include "ui/Desktop.h"

#include "core/Trash.h"
#include "core/Twips.h"
#include "desktops/WallpaperSetter.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QUrl>

namespace mf {

QSize QtDesktop::screenSizeTwips() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->size() : QSize(1024, 768);
    return QSize(px.width() * kTwipsPerPixel, px.height() * kTwipsPerPixel);
}

bool QtDesktop::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtDesktop::moveToTrash(const QString& path, QString* error, QString* trashedAs)
{
    return Trash(Trash::userPlaces()).moveToTrash(path, error, trashedAs);
}

void QtDesktop::clearClipboard()
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->clear();
}

bool QtDesktop::setClipboard(QMimeData* data)
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) {
        delete data;
        return false;
    }
    cb->setMimeData(data);
    return true;
}

bool QtDesktop::execPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    return dialog.exec() == QDialog::Accepted;
}

void QtDesktop::setWallpaper(const QString& path, const BackgroundRequest& request, WallpaperDone done)
{
    // The setter lives until it has answered.
    auto* setter = new WallpaperSetter(WallpaperSetter::fromSystem());
    setter->start(path, request, [setter, done = std::move(done)](const BackgroundResult& result) {
        setter->deleteLater();
        done(result);
    });
}

QList<ScreenInfo> QtDesktop::screens() const
{
    QList<ScreenInfo> all;
    for (const QScreen* s : QGuiApplication::screens()) {
        // Qt 6.4 reads the line feed that ends a monitor's name in its EDID
        // as a trailing "-": no model name ends so.
        QString name = s->model();
        if (name.endsWith(QLatin1Char('-')))
            name.chop(1);
        const QString model = (s->manufacturer() + QLatin1Char(' ') + name.trimmed()).trimmed();
        // Pixels as the desktop counts them, not Qt's device-independent ones.
        const qreal ratio = s->devicePixelRatio();
        const QRect g = s->geometry();
        all.append({s->name(), model,
                    QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                          qRound(g.height() * ratio))});
    }
    return all;
}

QString QtDesktop::desktopName() const
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

} // namespace mf
