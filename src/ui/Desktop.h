#pragma once

#include "desktops/BackgroundRequest.h"
#include "desktops/ScreenInfo.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QUrl;
class QWidget;
class QPrinter;

namespace mf {

// The desktop services the program leans on, behind one small interface so that
// tests can stand in for them.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The whole screen in twips.
    virtual QSize screenSizeTwips() const = 0;

    // Hands a link or a file to the desktop's default handler; returns at once.
    virtual bool openUrl(const QUrl& url) = 0;

    // Moves one file or folder to the desktop's Trash; false with a reason when
    // it could not. trashedAs, when given, receives where it now is.
    virtual bool moveToTrash(const QString& path, QString* error, QString* trashedAs = nullptr) = 0;

    // Empties the clipboard / puts data on it (the clipboard takes ownership).
    virtual void clearClipboard() = 0;
    virtual bool setClipboard(QMimeData* data) = 0;

    // Shows the print dialog for the printer; false when the user cancelled.
    virtual bool execPrintDialog(QPrinter& printer, QWidget* parent) = 0;

    // Makes the picture file at `path` the desktop's background as asked;
    // `done` is called once with the outcome, perhaps before this returns,
    // perhaps later from the event loop (the desktop may ask the user first).
    using WallpaperDone = std::function<void(const BackgroundResult&)>;
    virtual void setWallpaper(const QString& path, const BackgroundRequest& request, WallpaperDone done) = 0;
    // The picture files the desktop's own settings name now (none where
    // they cannot be read): a copy they name is never removed.
    virtual QStringList wallpapersShown() const { return {}; }
    // The screens as the desktop names them, the primary first.
    virtual QList<ScreenInfo> screens() const = 0;
    // What the desktop is, as $XDG_CURRENT_DESKTOP names it.
    virtual QString desktopName() const = 0;
};

// The real services: the primary screen, QDesktopServices, the freedesktop.org Trash,
// QClipboard and QPrintDialog.
class QtDesktop : public Desktop {
public:
    QSize screenSizeTwips() const override;
    bool openUrl(const QUrl& url) override;
    bool moveToTrash(const QString& path, QString* error, QString* trashedAs = nullptr) override;
    void clearClipboard() override;
    bool setClipboard(QMimeData* data) override;
    bool execPrintDialog(QPrinter& printer, QWidget* parent) override;
    void setWallpaper(const QString& path, const BackgroundRequest& request, WallpaperDone done) override;
    QStringList wallpapersShown() const override;
    QList<ScreenInfo> screens() const override;
    QString desktopName() const override;
};

} // namespace mf
