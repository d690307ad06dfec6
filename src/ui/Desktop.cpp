/*
 * Carries out the desktop services through Qt and the program's own trash, wallpaper and screen
 * code. Nothing is kept between calls: the primary screen, clipboard, trash places and session are
 * looked up each time, so a change on the desktop counts from the next call.
 */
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
    // Without a primary screen, 1024 by 768 pixels stands in, so the size is still usable for
    // placing windows.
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
        // Ownership passes here even on failure, so the caller must not use or delete the data
        // after either result.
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
    WallpaperSetter::startOnSystem(path, request, std::move(done));
}

QStringList QtDesktop::wallpapersShown() const
{
    return WallpaperSetter(DesktopSession::fromSystem()).shown();
}

QList<ScreenInfo> QtDesktop::screens() const
{
    return ScreenInfo::ofSystem();
}

QString QtDesktop::desktopName() const
{
    // sway may not say which desktop it is; its socket does.
    const QString named = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // A name that is set wins over the socket; with both variables empty the result is an empty
    // string.
    return named.isEmpty() && !qEnvironmentVariableIsEmpty("SWAYSOCK") ? QStringLiteral("sway") : named;
}

} // namespace mf
