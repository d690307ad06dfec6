/*
 * Carries out desktop services through Qt: screen size, opening URLs, trash, clipboard and the
 * print dialog. The methods share no state here and can be called in any order. Where a method
 * returns bool, false means the action did not happen.
 */
#include "Desktop.h"

#include "Twips.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace mf {

QSize QtDesktop::screenSizeTwips() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024 by 768 pixels is assumed, so the size is never empty.
    const QSize px = screen ? screen->size() : QSize(1024, 768);
    return QSize(px.width() * kTwipsPerPixel, px.height() * kTwipsPerPixel);
}

bool QtDesktop::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool QtDesktop::moveToTrash(const QString& path, QString* error)
{
    // Qt places the Trash under the current directory when the data folder
    // does not exist yet; make sure it does.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("The file no longer exists.");
        return false;
    }
    if (!file.moveToTrash()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void QtDesktop::clearClipboard()
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->clear();
}

// Takes ownership of data whatever the result: the clipboard keeps it on success, and it is
// deleted when there is no clipboard. The caller must not use it afterwards.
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

} // namespace mf
