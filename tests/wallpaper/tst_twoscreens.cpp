// Two real screens, as Qt sees them: an X server (Xorg with its dummy
// driver) with two RandR outputs side by side, each with a monitor's EDID,
// and a private session bus with the real portal, its GNOME backend, dconf
// and xfconfd. The dialog lists the screens by name and model; a picture
// for one screen lands in the desktop's own settings, read back with
// gsettings and xfconf-query. (Xvfb cannot do this: it keeps one RandR
// output and ignores added monitors, so Qt sees one screen there.)
#include "backgrounds/BackgroundCopies.h"
#include "backgrounds/WallpaperCommand.h"
#include "backgrounds/frmBackground.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "core/MemorySettingsStore.h"
#include "ui/Desktop.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#ifdef MF_HAS_XCB_RANDR
#include <xcb/randr.h>
#include <xcb/xcb.h>
#endif

#include <memory>
#include <unistd.h>

using namespace mf;

namespace {

// The servers the test runs in, started before the application connects.
struct Session {
    QTemporaryDir home;
    QProcess xorg, bus;
    QString display, busAddress;
    QString skipped;      // why there are no two screens here
    bool missing = false; // a package the tests need is not installed
};
Session* gSession = nullptr;

// Runs a program in the session; its standard output.
QString run(const QStringList& args, int* status = nullptr, QString* said = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start(args.first(), args.mid(1));
    if (!p.waitForFinished(60000))
        p.kill();
    if (status)
        *status = p.error() == QProcess::FailedToStart || p.exitStatus() != QProcess::NormalExit ? -1 : p.exitCode();
    if (said)
        *said = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

#ifdef MF_HAS_XCB_RANDR
// A 128-byte EDID naming the maker (three letters) and the model.
QByteArray edid(const char* maker, const QByteArray& model)
{
    QByteArray e(128, '\0');
    const char header[] = {0, char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), 0};
    std::copy(header, header + 8, e.begin());
    const int id = ((maker[0] - '@') << 10) | ((maker[1] - '@') << 5) | (maker[2] - '@');
    e[8] = char(id >> 8);
    e[9] = char(id & 0xff);
    e[18] = 1; // version 1.4
    e[19] = 4;
    // sRGB's chromaticity, so Qt finds a colour space in it.
    const char colours[] = {char(0xee), char(0x91), char(0xa3), 0x54, 0x4c, char(0x99), 0x26, 0x0f, 0x50, 0x54};
    std::copy(colours, colours + 10, e.begin() + 25);
    // The first descriptor is the monitor's name, ended by a line feed and
    // padded with spaces, as monitors write it.
    e[57] = char(0xfc);
    const QByteArray name = (model.size() < 13 ? model + '\n' : model).leftJustified(13, ' ', true);
    std::copy(name.begin(), name.end(), e.begin() + 59);
    for (int i = 1; i < 4; ++i)
        e[54 + 18 * i + 3] = 0x10; // unused descriptors
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(e[i]);
    e[127] = char((256 - sum % 256) % 256);
    return e;
}

// Gives the named outputs an EDID, as a monitor plugged into them would.
bool setEdids(const QString& display, const QHash<QString, QByteArray>& edids)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr), &free);
    std::unique_ptr<xcb_randr_get_screen_resources_reply_t, decltype(&free)> res(
        xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, screen->root), nullptr), &free);
    int set = 0;
    if (atom && res) {
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_outputs(res.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_outputs_length(res.get()); ++i) {
            std::unique_ptr<xcb_randr_get_output_info_reply_t, decltype(&free)> info(
                xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp),
                                                nullptr),
                &free);
            if (!info)
                continue;
            const QString name =
                QString::fromLatin1(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                    xcb_randr_get_output_info_name_length(info.get()));
            if (!edids.contains(name))
                continue;
            const QByteArray& bytes = edids[name];
            xcb_randr_change_output_property(c, outputs[i], atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                             bytes.size(), bytes.constData());
            ++set;
        }
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // waits for the server
    xcb_disconnect(c);
    return set == edids.size();
}
#endif

// Starts Xorg with the dummy driver, turns on its first two outputs side
// by side (the second lower down) and a private session bus; sets the
// process's environment to them. Leaves the reason in `skipped` when the
// server cannot run here.
void startSession(Session& s)
{
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (xorg.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so")) ||
        QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
        s.skipped = QStringLiteral("Xorg, its dummy driver or xrandr is missing: scripts/setup --test installs them");
        s.missing = true;
        return;
    }
    if (geteuid() != 0) {
        s.skipped = QStringLiteral("Xorg loads a configuration of its own only when run as root");
        return;
    }
    const QString config = s.home.filePath(QStringLiteral("xorg.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write("Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n  Option \"AutoEnableDevices\" "
            "\"false\"\n  Option \"DontVTSwitch\" \"true\"\nEndSection\n"
            "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 65536\nEndSection\n"
            "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  DefaultDepth 24\n"
            "  SubSection \"Display\"\n    Depth 24\n    Virtual 2048 1024\n  EndSubSection\nEndSection\n");
    f.close();
    QDir().mkpath(s.home.filePath(QStringLiteral("xorg.conf.d")));
    s.xorg.setProcessChannelMode(QProcess::SeparateChannels);
    s.xorg.start(xorg, {"-displayfd", "1", "-config", config, "-configdir", s.home.filePath("xorg.conf.d"), "-logfile",
                        s.home.filePath("xorg.log"), "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"});
    if (!s.xorg.waitForStarted(5000) || !s.xorg.waitForReadyRead(20000)) {
        s.skipped = QStringLiteral("Xorg did not start: ") + QString::fromLocal8Bit(s.xorg.readAllStandardError());
        return;
    }
    s.display = ':' + QString::fromLatin1(s.xorg.readLine()).trimmed();
    qputenv("DISPLAY", s.display.toLatin1());

    int status = 0;
    QString said;
    for (const QStringList& args :
         {QStringList{"xrandr", "--addmode", "DUMMY1", "800x600"},
          QStringList{"xrandr", "--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary"},
          QStringList{"xrandr", "--output", "DUMMY1", "--mode", "800x600", "--pos", "1024x100"}}) {
        run(args, &status, &said);
        if (status != 0) {
            s.skipped = args.join(' ') + QStringLiteral(" failed: ") + said;
            return;
        }
    }
#ifdef MF_HAS_XCB_RANDR
    if (!setEdids(s.display, {{"DUMMY0", edid("DEL", "Studio 27")}, {"DUMMY1", edid("SAM", "Side 19")}})) {
        s.skipped = QStringLiteral("the outputs' EDIDs could not be set");
        return;
    }
#endif

    // A private home and a session bus with the desktops' real services.
    for (const char* dir : {"config", "data", "cache", "run"})
        QDir().mkpath(s.home.filePath(dir));
    QFile::setPermissions(s.home.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", s.home.path().toLocal8Bit());
    for (const auto& [name, dir] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_RUNTIME_DIR", "run"}})
        qputenv(name, s.home.filePath(dir).toLocal8Bit());
    qputenv("GSETTINGS_BACKEND", "dconf");
    qputenv("GTK_A11Y", "none");
    qputenv("NO_AT_BRIDGE", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    s.bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!s.bus.waitForStarted(5000) || !s.bus.waitForReadyRead(5000)) {
        s.skipped = QStringLiteral("dbus-daemon is missing: scripts/setup installs it");
        s.missing = true;
        return;
    }
    s.busAddress = QString::fromLatin1(s.bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", s.busAddress.toLatin1());
}

// A picture of `size`: red, with a blue band down its left quarter.
QString bandedPicture(const QString& path, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    for (int x = 0; x < size.width() / 4; ++x)
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(x, y, qRgb(0, 0, 255));
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestTwoScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void screensByNameAndModel();
    void gnomeOnePicturePerScreen();
    void xfceOnePicturePerScreen();
    void unknownScreen_data();
    void unknownScreen();
    void rotationPerScreen();
    void composedImagesDoNotPileUp();
    void rootWindowPerMonitor();

private:
    // Sets `picture` through the dialog on `screen` (its text in the list) with `fit`.
    void setThroughDialog(const QString& picture, const QString& screen, const QString& fit,
                          const QString& target = "Desktop");

    QtDesktop desktop_;
    MemorySettingsStore settings_;
    test::RecordingMessages messages_;
};

void TestTwoScreens::initTestCase()
{
    QVERIFY2(!gSession->missing, qPrintable(gSession->skipped));
    if (!gSession->skipped.isEmpty())
        QSKIP(qPrintable(gSession->skipped));
    // The portal's access question answered "yes" beforehand in its real permission store.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.impl.portal.PermissionStore",
                                                       "/org/freedesktop/impl/portal/PermissionStore",
                                                       "org.freedesktop.impl.portal.PermissionStore", "SetPermission");
    call << "wallpaper" << true << "wallpaper"
         << "" << QStringList{"yes"};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
}

// Qt sees both screens where they are, with the monitors' names; the
// dialog lists them so.
void TestTwoScreens::screensByNameAndModel()
{
    const QList<ScreenInfo> screens = desktop_.screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[0].name, "DUMMY0");
    QCOMPARE(screens[0].geometry, QRect(0, 0, 1024, 768));
    QCOMPARE(screens[1].name, "DUMMY1");
    QCOMPARE(screens[1].geometry, QRect(1024, 100, 800, 600));
    QStringList expected{"All screens", "DUMMY0", "DUMMY1"};
#ifdef MF_HAS_XCB_RANDR
    expected = QStringList{"All screens", "DUMMY0 (Dell Inc. Studio 27)", "DUMMY1 (Samsung Electric Company Side 19)"};
#endif
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const QString picture = gSession->home.filePath("listed.png");
    QVERIFY(bandedPicture(picture, QSize(200, 100), Qt::red) == picture);
    QStringList listed;
    WallpaperCommand::runDialog(picture, desktop_, messages_, settings_, test::decoder(), nullptr,
                                [&](frmBackground& dialog) {
                                    for (int i = 0; i < dialog.screenBox()->count(); ++i)
                                        listed << dialog.screenBox()->itemText(i);
                                    return false;
                                });
    QCOMPARE(listed, expected);
#ifndef MF_HAS_XCB_RANDR
    QSKIP("the monitors' models need libxcb-randr0-dev: scripts/setup --test installs it");
#endif
}

void TestTwoScreens::setThroughDialog(const QString& picture, const QString& screen, const QString& fit,
                                      const QString& target)
{
    bool shown = false;
    WallpaperCommand::runDialog(
        picture, desktop_, messages_, settings_, test::decoder(), nullptr, [&](frmBackground& dialog) {
            shown = true;
            dialog.screenBox()->setCurrentIndex(dialog.screenBox()->findData(screen));
            dialog.fitBox()->setCurrentIndex(dialog.fitBox()->findText(fit));
            dialog.targetBox()->setCurrentIndex(dialog.targetBox()->findText(target));
            return dialog.screenBox()->currentData() == screen && dialog.fitBox()->currentText() == fit &&
                   dialog.targetBox()->currentText() == target;
        });
    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(!WallpaperCommand::busy(), 40000);
    QVERIFY2(messages_.shown.isEmpty(), qPrintable(messages_.shown.value(0).text));
}

// GNOME keeps one picture: the two screens' pictures become one image of
// the virtual desktop (1824 x 768, black where no screen is), set spanned
// through the real portal.
void TestTwoScreens::gnomeOnePicturePerScreen()
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const QString folder = gSession->home.filePath("pics/");
    QVERIFY(QDir().mkpath(folder));
    const QString wide = bandedPicture(folder + "wide.png", QSize(200, 100), Qt::red);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::green);
    QVERIFY(small.save(folder + "small.png", "PNG"));
    // GNOME's backend keeps its own copy, named by a path or a file: URI.
    auto shown = [] {
        const QString printed = run({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"});
        const QString value = printed.mid(1, printed.size() - 2);
        return QImage(value.startsWith("file:") ? QUrl(value).toLocalFile() : value);
    };

    setThroughDialog(wide, "DUMMY0", "Fill");
    QImage image = shown();
    QCOMPARE(image.size(), QSize(1824, 768));
    QCOMPARE(run({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}), "'spanned'");
    // Fill: the 2:1 picture cropped at its sides to the 4:3 screen, so
    // only a part of the blue band is left, and no bars.
    QCOMPARE(image.pixel(60, 400), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(200, 400), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(500, 10), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1500, 400), qRgb(255, 0, 0)); // no choice for DUMMY1 yet: the same picture
    QCOMPARE(image.pixel(1500, 50), qRgb(0, 0, 0));    // above DUMMY1: no screen

    setThroughDialog(folder + "small.png", "DUMMY1", "Centre");
    image = shown();
    QCOMPARE(image.size(), QSize(1824, 768));
    QCOMPARE(image.pixel(60, 400), qRgb(0, 0, 255)); // DUMMY0 keeps its picture and fit
    QCOMPARE(image.pixel(200, 400), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1024 + 400, 100 + 300), qRgb(0, 255, 0)); // centred on DUMMY1
    QCOMPARE(image.pixel(1024 + 10, 100 + 10), qRgb(0, 0, 0));     // around it
    QCOMPARE(image.pixel(1024 + 400, 100 + 320), qRgb(0, 0, 0));

    // Desktop and lock screen: the lock screen shows one screen, the
    // first one's picture with its fit, not the image of both.
    setThroughDialog(folder + "small.png", "DUMMY1", "Centre", "Both");
    QCOMPARE(shown().pixel(1024 + 400, 100 + 300), qRgb(0, 255, 0));
    QCOMPARE(run({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}), "'spanned'");
    const QString wideCopy = WallpaperCommand::backgroundsFolder() + "wide.png";
    QCOMPARE(run({"gsettings", "get", "org.gnome.desktop.screensaver", "picture-uri"}),
             "'" + QUrl::fromLocalFile(wideCopy).toString(QUrl::FullyEncoded) + "'");
    QCOMPARE(run({"gsettings", "get", "org.gnome.desktop.screensaver", "picture-options"}), "'zoom'");
}

// XFCE keeps a picture per monitor, named as Qt names the screens.
void TestTwoScreens::xfceOnePicturePerScreen()
{
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    const QString base = "/backdrop/screen0/monitor";
    const QString picture = bandedPicture(gSession->home.filePath("pics/xfce.png"), QSize(300, 200), Qt::yellow);
    const QString copy = WallpaperCommand::backgroundsFolder() + "xfce.png";
    setThroughDialog(picture, "DUMMY1", "Fit");
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY1/workspace0/last-image"}), copy);
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY1/workspace0/image-style"}), "4");
    int status = 0;
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY0/workspace0/last-image"}, &status),
             QString());
    QVERIFY(status != 0);

    // The real program's command line sees the same two screens.
    QString said;
    run({MF_PROGRAM, "--set-background", picture, "--screen", "DUMMY0", "--fit", "tile"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY0/workspace0/last-image"}), copy);
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY0/workspace0/image-style"}), "2");
    QCOMPARE(run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + "DUMMY1/workspace0/image-style"}), "4");
    run({MF_PROGRAM, "--set-background", picture, "--screen", "VGA-9"}, &status, &said);
    QCOMPARE(status, 1);
    QVERIFY2(said.contains("There is no screen named VGA-9 (the screens are: DUMMY0, DUMMY1)."), qPrintable(said));
}

void TestTwoScreens::unknownScreen_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("key");
    QTest::newRow("gnome") << "GNOME"
                           << "org.gnome.desktop.background"
                           << "picture-uri";
    QTest::newRow("mate") << "MATE"
                          << "org.mate.background"
                          << "picture-filename";
    QTest::newRow("cinnamon") << "X-Cinnamon"
                              << "org.cinnamon.desktop.background"
                              << "picture-uri";
}

// On the desktops that keep one picture for all screens (where a picture
// for one screen becomes one image of both): a screen that is not there is
// refused, naming those there are; the desktop and the screens' choices
// are as they were.
void TestTwoScreens::unknownScreen()
{
    QFETCH(QString, desktop);
    QFETCH(QString, schema);
    QFETCH(QString, key);
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    const QString picture = bandedPicture(gSession->home.filePath("pics/nope.png"), QSize(120, 90), Qt::cyan);
    run({"gsettings", "set", schema, key, "/before.png"});
    const QString before = run({"gsettings", "get", schema, key});
    int status = 0;
    QString said;
    run({MF_PROGRAM, "--set-background", picture, "--screen", "NOPE"}, &status, &said);
    QCOMPARE(status, 1);
    QVERIFY2(said.contains("There is no screen named NOPE (the screens are: DUMMY0, DUMMY1).") && said.count('\n') == 1,
             qPrintable(said));
    QCOMPARE(run({"gsettings", "get", schema, key}), before);
    QFile ini(gSession->home.filePath("config/Marrowfen Browser/Marrowfen Browser.ini"));
    QVERIFY(!ini.open(QIODevice::ReadOnly) || !ini.readAll().contains("NOPE"));
    QVERIFY(!QFile::exists(WallpaperCommand::backgroundsFolder() + "nope.png"));
}

// The real program rotates a picture of its own on each screen, in order,
// and steps both forward and back together.
void TestTwoScreens::rotationPerScreen()
{
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    const QString folder = gSession->home.filePath("rotation/");
    QVERIFY(QDir().mkpath(folder));
    for (const auto& [name, colour] :
         {std::pair{"a.png", Qt::red}, std::pair{"b.png", Qt::green}, std::pair{"c.png", Qt::blue}})
        QVERIFY(bandedPicture(folder + name, QSize(120, 90), colour) == folder + name);
    const QString base = "/backdrop/screen0/monitor";
    auto shown = [&] {
        QStringList names;
        for (const char* monitor : {"DUMMY0", "DUMMY1"})
            names << QFileInfo(
                         run({"xfconf-query", "-c", "xfce4-desktop", "-p", base + monitor + "/workspace0/last-image"}))
                         .fileName();
        return names.join(' ');
    };
    int status = 0;
    QString said;
    run({MF_PROGRAM, "--rotate", folder, "--every", "5", "--per-screen"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    QCOMPARE(shown(), "a.png b.png");
    run({MF_PROGRAM, "--next-background"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    QCOMPARE(shown(), "c.png a.png");
    run({MF_PROGRAM, "--previous-background"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    QCOMPARE(shown(), "a.png b.png");
    run({MF_PROGRAM, "--stop-rotating"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
}

// MATE keeps one picture: a rotation with a picture per screen makes an
// image of both screens at every change. After fifteen changes of six
// pictures the folder holds the image shown, the screens' pictures and a
// short history, not an image per change.
void TestTwoScreens::composedImagesDoNotPileUp()
{
    qputenv("XDG_CURRENT_DESKTOP", "MATE");
    const QString folder = gSession->home.filePath("rotation6/");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 6; ++i)
        bandedPicture(folder + QStringLiteral("p%1.png").arg(i), QSize(160, 120), QColor(i * 40, 200, 0));
    int status = 0;
    QString said;
    run({MF_PROGRAM, "--rotate", folder, "--every", "5", "--per-screen"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    for (int i = 0; i < 14; ++i) {
        run({MF_PROGRAM, "--next-background"}, &status, &said);
        QVERIFY2(status == 0, qPrintable(said));
    }
    const QDir backgrounds(WallpaperCommand::backgroundsFolder());
    const QStringList composed = backgrounds.entryList({"screens-*.png"}, QDir::Files);
    const QString shown = run({"gsettings", "get", "org.mate.background", "picture-filename"});
    QVERIFY2(composed.contains(QFileInfo(shown.mid(1, shown.size() - 2)).fileName()), qPrintable(shown));
    QVERIFY2(composed.size() <= 1 + BackgroundCopies::kHistory, qPrintable(composed.join(' ')));
    QVERIFY2(backgrounds.entryList(QDir::Files).size() <= 3 + BackgroundCopies::kHistory,
             qPrintable(backgrounds.entryList(QDir::Files).join(' ')));
    run({MF_PROGRAM, "--stop-rotating"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
}

// A plain X window manager (i3) on two monitors: the root window shows
// each monitor's own picture with its fit, read back by its pixels.
void TestTwoScreens::rootWindowPerMonitor()
{
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    QVERIFY(QDir().mkpath(gSession->home.filePath("pics")));
    const QString wide = bandedPicture(gSession->home.filePath("pics/root wide.png"), QSize(200, 100), Qt::red);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QString smallPath = gSession->home.filePath("pics/root small.png");
    QVERIFY(small.save(smallPath, "PNG"));
    int status = 0;
    QString said;
    run({MF_PROGRAM, "--set-background", wide, "--fit", "fill"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    run({MF_PROGRAM, "--set-background", smallPath, "--fit", "centre", "--screen", "DUMMY1"}, &status, &said);
    QVERIFY2(status == 0, qPrintable(said));
    const QString shot = gSession->home.filePath("root.png");
    run({"import", "-window", "root", "png:" + shot}, &status);
    QCOMPARE(status, 0);
    const QImage root(shot);
    QCOMPARE(root.size(), QSize(1824, 768));
    // DUMMY0 (1024 x 768): the 2:1 picture filled, the band cropped to its left part.
    QCOMPARE(root.pixel(60, 400), qRgb(0, 0, 255));
    QCOMPARE(root.pixel(500, 10), qRgb(255, 0, 0));
    // DUMMY1 (800 x 600 at 1024, 100): the small picture centred, black around it.
    QCOMPARE(root.pixel(1024 + 400, 100 + 300), qRgb(0, 255, 0));
    QCOMPARE(root.pixel(1024 + 10, 100 + 10), qRgb(0, 0, 0));
}

int main(int argc, char** argv)
{
    Session session;
    gSession = &session;
    startSession(session);
    if (!session.skipped.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestTwoScreens test;
    const int failed = QTest::qExec(&test, argc, argv);
    for (QProcess* p : {&session.bus, &session.xorg}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
    }
    return failed;
}

#include "tst_twoscreens.moc"
