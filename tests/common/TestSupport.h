#pragma once

#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class QMimeData;

namespace mf::test {

// One message the program showed, as the recorder saw it.
struct ShownMessage {
    QString text;
    QString caption;
    MsgIcon icon;
    MsgButtons buttons;
};

// Answers every message from a script (Ok, or the next queued answer) and keeps
// what was shown. Text prompts take the next queued text, or cancel.
class RecordingMessages : public Messages {
public:
    MsgAnswer show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                   MsgAnswer defaultAnswer) override;
    bool askText(QWidget* parent, const QString& caption, const QString& prompt, QString& text) override;
    void beep() override { ++beeps; }

    QList<ShownMessage> shown;
    QList<MsgAnswer> answers;   // consumed in order; Yes/No questions default to their default answer
    QList<QString> textAnswers; // consumed in order; none left means Cancel
    QStringList prompts;
    int beeps = 0;
    // Called while a message is "on screen", e.g. to check state at that moment.
    std::function<void(const ShownMessage&)> onShow;

    void clear()
    {
        shown.clear();
        prompts.clear();
        beeps = 0;
    }
};

// Records what the program asked of the desktop.
class FakeDesktop : public Desktop {
public:
    FakeDesktop();
    ~FakeDesktop() override;
    QSize screenSizeTwips() const override { return screen; }
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return openResult;
    }
    bool moveToTrash(const QString& path, QString* error, QString* trashedAs = nullptr) override;
    void clearClipboard() override;
    bool setClipboard(QMimeData* data) override;
    bool execPrintDialog(QPrinter& printer, QWidget* parent) override;
    void setWallpaper(const QString& path, const BackgroundRequest& request, WallpaperDone done) override
    {
        wallpapers << path;
        wallpaperRequests << request;
        const BackgroundResult result{wallpaperError.isEmpty(), wallpaperError};
        if (holdWallpaper)
            heldWallpaper = [done, result] { done(result); };
        else
            done(result);
    }
    QList<ScreenInfo> screens() const override { return screenList; }
    QString desktopName() const override { return desktopKind; }

    QSize screen{1280 * 15, 1024 * 15};
    QList<QUrl> opened;
    bool openResult = true;
    QStringList trashed;
    bool realTrash = false;    // true: pass trash requests to the real Trash
    QStringList trashFailures; // paths whose trashing fails
    std::unique_ptr<QMimeData> clipboard;
    int clipboardClears = 0;
    QStringList wallpapers;
    QString wallpaperError; // set: every wallpaper request fails with it
    QList<BackgroundRequest> wallpaperRequests;
    // While set, a request is answered only when the test calls heldWallpaper.
    bool holdWallpaper = false;
    std::function<void()> heldWallpaper;
    QList<ScreenInfo> screenList{{QStringLiteral("HDMI-1"), QStringLiteral("Maker Model"), QRect(0, 0, 1280, 1024)}};
    QString desktopKind = QStringLiteral("GNOME");
    // The print dialog: accept, and with which copies; a PDF file to print to.
    bool printAccept = true;
    int printCopies = 1;
    QString printPdfPath;
    QString printerName; // set: print to this queue instead
};

// A sandbox for one test: a temporary folder, a fresh settings store inside it
// ($XDG_CONFIG_HOME points there too, and $XDG_CACHE_HOME to a cache of its own) and helpers that write small pictures.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    bool isValid() const { return dir_.isValid(); }
    // The sandbox folder, ending with '/'.
    QString path() const;
    QString filePath(const QString& name) const { return path() + name; }

    // Writes a picture of the given size filled with the colour (plus a small
    // pattern so it is not one colour); the format comes from the extension
    // (bmp, jpg, gif via bytes, ico). Returns the full path.
    QString writePicture(const QString& name, QSize size = QSize(40, 30), QColor color = Qt::red);
    QString writeBytes(const QString& name, const QByteArray& bytes);
    QString makeDir(const QString& name);

    // The settings file of this sandbox.
    QString settingsFile() const;

private:
    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
    QByteArray oldDataHome_;
    QByteArray oldCacheHome_;
};

// A minimal valid GIF of w x h (Qt cannot write GIFs).
QByteArray makeGif(int w, int h, QColor color);
// A picture of one colour as the bytes of a file of `format` ("png", "BMP"...).
QByteArray encodedPicture(QSize size, QColor color, const char* format);

// The path of the outside fixtures folder, or empty when it is absent.
QString sharedFixturesDir();
// Whether this run must have the outside fixtures (MF_REQUIRE_SHARED_FIXTURES
// set: scripts/test sets it in a checkout that has them beside it).
bool sharedFixturesRequired();

} // namespace mf::test

// Skips the test when `present` is false because the outside fixtures are
// not here (a clone without them); fails it instead in a run that requires them.
#define MF_NEED_SHARED_FIXTURES(present, what)                                                                         \
    do {                                                                                                               \
        if (!(present)) {                                                                                              \
            if (mf::test::sharedFixturesRequired())                                                                    \
                QFAIL(what " is absent, though this run requires the shared fixtures");                                \
            QSKIP(what " is absent");                                                                                  \
        }                                                                                                              \
    } while (false)

namespace mf::test {

// Runs `check` as an ordinary user would meet the file system, permissions
// binding: directly when the tests are not root; as root, in a child process
// that has given root up (user and group nobody). Its result, 0 to 125; 126
// when root could not be given up.
int asUnprivileged(const std::function<int()>& check);

} // namespace mf::test
