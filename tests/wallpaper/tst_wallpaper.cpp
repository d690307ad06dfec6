// Setting the desktop's background with the desktops' own tools on a private
// session bus and X server of the test's own: the real xdg-desktop-portal
// with its GNOME backend, dconf (with an administrator's lock), gsettings
// with GNOME's, MATE's and Cinnamon's schemas, xfconfd with xfconf-query
// (which refuse a write to a property an administrator locked, or one of
// another type), and pcmanfm-qt running LXQt's desktop. Stand-ins only where
// the real one cannot run here, each said where it is used: Plasma's shell,
// a portal without SetWallpaperFile, a gsettings or a pcmanfm-qt that fails
// or drops a change (to see the rest put back), and settings in memory that
// fail wherever the shared all-or-none step is to be seen failing.
#include "backgrounds/BackgroundCopies.h"
#include "backgrounds/RotationSchedule.h"
#include "backgrounds/RotationState.h"
#include "backgrounds/ScreenChoices.h"
#include "backgrounds/ScreenComposer.h"
#include "core/NativePath.h"
#include "desktops/BackgroundFit.h"
#include "desktops/BackgroundLayout.h"
#include "desktops/DesktopProfile.h"
#include "desktops/PlasmaDesktop.h"
#include "desktops/SettingsChange.h"
#include "desktops/WallpaperSetter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace mf;

Q_DECLARE_METATYPE(mf::BackgroundRequest)
Q_DECLARE_METATYPE(mf::BackgroundStyle)

namespace {

const char kPortal[] = "org.freedesktop.portal.Desktop";

// Sets `path` and waits for the answer, as the event loop would deliver it.
BackgroundResult setAndWait(WallpaperSetter& setter, const QString& path, const BackgroundRequest& request,
                            int waitMs = 40000)
{
    // Empty means "no answer yet", which a plain BackgroundResult could not tell apart from a
    // failure that has already been delivered.
    std::optional<BackgroundResult> result;
    setter.start(path, request, [&](const BackgroundResult& r) { result = r; });
    // The clock starts after start() has returned, so time spent inside start() itself is not
    // counted against waitMs. The default of 40 s is longer than the 30 s that env() gives the
    // portal, so the setter's own time-out message arrives before this helper gives up.
    QElapsedTimer clock;
    clock.start();
    // The result is looked at before any events are processed, so an answer given inside start()
    // ends the wait at once.
    while (!result && clock.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Running out of time looks like an ordinary failure with ok false. A test that expects a
    // refusal therefore has to check the error text too, or a setter that never answers would pass
    // for one that refused.
    return result.value_or(BackgroundResult{false, QStringLiteral("no answer in the test's time")});
}

// A stand-in program: the shell script `body` at `path`, runnable.
bool writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) != body.size() + 10)
        return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// Builds a request from the parts the tables vary and leaves the other members at their defaults;
// portalWithoutFileMethod() adds the parent window itself. An empty screen name asks for all
// screens, as the XFCE rows show.
BackgroundRequest ask(BackgroundFit fit, BackgroundTarget target = BackgroundTarget::Desktop,
                      const QString& screen = {})
{
    BackgroundRequest r;
    r.fit = fit;
    r.target = target;
    r.screen = screen;
    return r;
}

} // namespace

// A portal from before SetWallpaperFile (a test double): only the URI method.
class UriOnlyPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Wallpaper")
public:
    explicit UriOnlyPortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    // One entry is added for each call, so comparing with a list of one also proves that the
    // method was called exactly once.
    QStringList uris, parents;

public slots:
    // QtDBus fills in the trailing QDBusMessage from the incoming call and leaves it out of the
    // D-Bus signature. Callers see only parent, URI and options, while the slot still learns who
    // is calling.
    QDBusObjectPath SetWallpaperURI(const QString& parent, const QString& uri, const QVariantMap& opts,
                                    const QDBusMessage& message)
    {
        uris << uri;
        parents << parent;
        // The request path is built from the caller's unique bus name without its colon and with
        // underscores for dots: ":1.42" becomes "1_42". With the token "t1" the path ends in
        // "/request/1_42/t1". The caller can work out the same path beforehand and listen there,
        // so the handle_token has to come from its options.
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString path =
            "/org/freedesktop/portal/desktop/request/" + sender + '/' + opts.value("handle_token").toString();
        // The answer is put off to the next turn of the event loop, so the method's reply with the
        // request path leaves before the Response signal, in the order a portal uses. With this
        // object as the context, a pending answer is dropped if the double is destroyed first.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            // Response code 0 means the request was carried out. It must be unsigned, because the
            // signal's signature is "ua{sv}" and a receiver matching that signature would not take
            // a signed number.
            response << 0u << QVariantMap();
            bus_.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

// Plasma's shell (a stand-in: Plasma does not run here): records each
// script and answers the reading script with what the test says Plasma holds.
class FakePlasma : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    // This list and the answer below are used from the shell's thread during a call and from the
    // test's thread between requests, with no lock. A test may read or change them only after
    // setAndWait() has returned.
    QStringList scripts;
    // JSON text with one object per screen, giving its plugin, image and fill mode. The test sets
    // it before a request, so it can play a Plasma that kept the change or one that did not.
    QString holds;
public slots:
    QString evaluateScript(const QString& script)
    {
        scripts << script;
        return script.contains("print(") ? holds : QString();
    }
};

class TestWallpaper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fitsPerDesktop_data();
    void fitsPerDesktop();
    void placement_data();
    void placement();
    void composedScreens();
    void screenChoicesKept();
    void smallPicturesAreCentred_data();
    void smallPicturesAreCentred();
    void gnomeThroughThePortal_data();
    void gnomeThroughThePortal();
    void portalDeniedBefore();
    void portalThatDoesNotAnswer();
    void portalWithoutFileMethod();
    void portalPartPutBack_data();
    void portalPartPutBack();
    void gsettingsDesktops_data();
    void gsettingsDesktops();
    void gnomeWithoutPortal();
    void gnomeDarkStyle_data();
    void gnomeDarkStyle();
    void xfce_data();
    void xfce();
    void xfceRollback_data();
    void xfceRollback();
    void nothingIsHalfSet();
    void settingsAllOrNone_data();
    void settingsAllOrNone();
    void plasma();
    void plasmaScriptKeepsTheUriQuoted();
    void lxqt();
    void wallpaperTools_data();
    void wallpaperTools();
    void unsupportedChoices_data();
    void unsupportedChoices();
    void commandLine_data();
    void commandLine();
    void rotationOrder();
    void shuffleShowsEveryPictureOnce();
    void rotationFiles();
    void rotationFromTheCommandLine();
    void rotationWithUserManager();
    void rotationChangesOneAtATime();
    void changesAtOnceTakeTurns();
    void rootWindow_data();
    void rootWindow();
    void rootWindowRestored();
    void copiesKeptWhileNamed();
    void backgroundsFolderStaysSmall();

private:
    QProcessEnvironment sessionEnv(const QString& desktop) const;
    DesktopSession env(const QString& desktop, bool full, int portalMs = 30000);
    QString startBus(const QString& serviceDir);
    QString tool(const QStringList& args, bool full = true);
    void setPermission(const QStringList& answer);
    QString picture(const QString& name, const QColor& colour);
    // Runs the real program on the full bus as `desktop`: its exit status and standard error.
    int program(const QStringList& args, QString* said = nullptr, const QString& desktop = "MATE",
                const QString& path = {});
    QString rotationText();

    // Runs the rest of a test on an X server of its own with no window on
    // it (the portal's unanswered question stays on the shared one).
    QString useOwnDisplay();

    QTemporaryDir home_;
    QTemporaryDir bare_; // the service folder of the bus without a portal
    QProcess xvfb_, rootXvfb_;
    QString display_, rootDisplay_;
    // The processes are children of the test object. They are listed so that cleanupTestCase() can
    // stop them, and the length of the list numbers the next bus's configuration file.
    QList<QProcess*> buses_;
    QString full_, bareAddress_; // the two buses' addresses
    QString program_;            // the program as it runs from its own folder, with categories.ini beside it
};

// Starts a dbus-daemon that can launch only the services described in serviceDir, and returns the
// address it prints on its standard output. Any failure gives an empty string, which
// initTestCase() checks for both buses together.
QString TestWallpaper::startBus(const QString& serviceDir)
{
    const QString config = home_.filePath("bus-" + QString::number(buses_.size()) + ".conf");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // A bus with a configuration of its own has no policy but the one written here. Owning any
    // name has to be allowed so that the test doubles can claim "org.kde.plasmashell" and the
    // portal's name, and sending has to be allowed so that calls get through.
    f.write(("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
             "<servicedir>" +
             serviceDir.toUtf8() +
             "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
    f.close();
    auto* bus = new QProcess(this);
    // Services that the bus launches inherit the daemon's environment, so this is what puts dconf,
    // xfconfd and the portal into the private home and on the test's display. GNOME is named
    // whatever desktop a test plays, because the portal picks its backend by that variable.
    bus->setProcessEnvironment(sessionEnv(QStringLiteral("GNOME")));
    bus->start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
    // Listed before the checks below, so that a daemon that started but printed nothing is still
    // stopped at the end.
    buses_ << bus;
    if (!bus->waitForStarted(5000) || !bus->waitForReadyRead(5000))
        return {};
    return QString::fromLatin1(bus->readLine()).trimmed();
}

QProcessEnvironment TestWallpaper::sessionEnv(const QString& desktop) const
{
    // A private home: dconf's database, the permission store and xfconf's
    // files all live under it.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", home_.path());
    e.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    e.insert("XDG_DATA_HOME", home_.filePath("data"));
    e.insert("XDG_CACHE_HOME", home_.filePath("cache"));
    e.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
    // The system's configuration: this test's administrator's files (see
    // initTestCase) before the machine's own.
    e.insert("XDG_CONFIG_DIRS", home_.filePath("system") + ':' + e.value("XDG_CONFIG_DIRS", "/etc/xdg"));
    e.insert("XDG_CURRENT_DESKTOP", desktop);
    e.insert("GSETTINGS_BACKEND", "dconf");
    e.insert("DISPLAY", display_);
    e.insert("GTK_A11Y", "none");
    e.insert("NO_AT_BRIDGE", "1");
    return e;
}

void TestWallpaper::initTestCase()
{
    for (const char* dir : {"config", "data", "cache", "run"})
        QVERIFY(QDir().mkpath(home_.filePath(dir)));
    QFile::setPermissions(home_.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // -noreset: a server that resets as its last client leaves refuses the next one meanwhile.
    xvfb_.start(QStringLiteral("Xvfb"),
                {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    QVERIFY2(xvfb_.waitForStarted(5000), "Xvfb is missing: scripts/setup --test installs it");
    QVERIFY(xvfb_.waitForReadyRead(10000));
    display_ = ':' + QString::fromLatin1(xvfb_.readLine()).trimmed();
    // The bus without a portal offers dconf and xfconfd only.
    for (const char* service : {"ca.desrt.dconf.service", "org.xfce.Xfconf.service"})
        QVERIFY(QFile::link(QStringLiteral("/usr/share/dbus-1/services/") + service, bare_.filePath(service)));
    // An administrator's lock in xfconf's kiosk mode, in a system file
    // xfconfd reads from XDG_CONFIG_DIRS: VGA-2's style, for this user.
    // Written before the buses start xfconfd (see xfceRollback).
    const QString kiosk = home_.filePath("system/xfce4/xfconf/xfce-perchannel-xml/");
    QVERIFY(QDir().mkpath(kiosk));
    QFile locked(kiosk + "xfce4-desktop.xml");
    QVERIFY(locked.open(QIODevice::WriteOnly));
    locked.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<channel name=\"xfce4-desktop\" version=\"1.0\">\n"
                 "<property name=\"backdrop\" type=\"empty\"><property name=\"screen0\" type=\"empty\">"
                 "<property name=\"monitorVGA-2\" type=\"empty\"><property name=\"workspace0\" type=\"empty\">"
                 "<property name=\"image-style\" type=\"int\" value=\"1\" locked=\"" +
                 QByteArray(getpwuid(geteuid())->pw_name) +
                 "\"/></property></property></property></property>\n</channel>\n");
    locked.close();
    full_ = startBus(QStringLiteral("/usr/share/dbus-1/services"));
    bareAddress_ = startBus(bare_.path());
    QVERIFY2(!full_.isEmpty() && !bareAddress_.isEmpty(), "dbus-daemon is missing: scripts/setup installs it");
    for (const char* program : {"gsettings", "xfconf-query"})
        QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
                 "scripts/setup --test installs the desktops' tools");
    QVERIFY2(QFile::exists("/usr/libexec/xdg-desktop-portal-gnome"), "scripts/setup --test installs the GNOME portal");
    // The program and its helpers linked into a folder of the test's own:
    // run from there, it keeps its categories.ini beside itself.
    const QFileInfo built(QStringLiteral(MF_PROGRAM));
    QVERIFY(QDir().mkpath(home_.filePath("program")));
    for (const QString& name : built.dir().entryList({"marrowfen-*"}, QDir::Files | QDir::Executable)) {
        const QString to = home_.filePath("program/" + name);
        if (::link(QFile::encodeName(built.dir().filePath(name)).constData(), QFile::encodeName(to).constData()) != 0)
            QVERIFY(QFile::copy(built.dir().filePath(name), to));
    }
    program_ = home_.filePath("program/" + built.fileName());
}

QString TestWallpaper::useOwnDisplay()
{
    if (rootXvfb_.state() == QProcess::NotRunning) {
        rootXvfb_.start(QStringLiteral("Xvfb"),
                        {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        if (!rootXvfb_.waitForStarted(5000) || !rootXvfb_.waitForReadyRead(10000))
            return {};
        rootDisplay_ = ':' + QString::fromLatin1(rootXvfb_.readLine()).trimmed();
    }
    return rootDisplay_;
}

void TestWallpaper::cleanupTestCase()
{
    rootXvfb_.kill();
    rootXvfb_.waitForFinished(2000);
    for (QProcess* bus : std::as_const(buses_)) {
        bus->kill();
        bus->waitForFinished(2000);
    }
    xvfb_.kill();
    xvfb_.waitForFinished(2000);
}

DesktopSession TestWallpaper::env(const QString& desktop, bool full, int portalMs)
{
    const QString address = full ? full_ : bareAddress_;
    QProcessEnvironment e = sessionEnv(desktop);
    e.insert("DBUS_SESSION_BUS_ADDRESS", address);
    static int n = 0;
    return {desktop, QDBusConnection::connectToBus(address, QStringLiteral("client%1").arg(++n)), e, portalMs,
            QStringList{"HDMI-1", "DP-2"}};
}

// Runs one of the desktops' own tools on the full bus; its output.
QString TestWallpaper::tool(const QStringList& args, bool full)
{
    QProcess p;
    QProcessEnvironment e = sessionEnv(QStringLiteral("GNOME"));
    e.insert("DBUS_SESSION_BUS_ADDRESS", full ? full_ : bareAddress_);
    p.setProcessEnvironment(e);
    p.start(args.first(), args.mid(1));
    // Neither the wait's result nor the exit status is looked at. A tool that fails or hangs gives
    // empty or partial output, so it shows up as a failed comparison in the caller, and its
    // standard error is not reported.
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// An empty answer deletes the stored one, so the portal asks again; {"yes"} or {"no"} settles the
// question without a dialog. The setting stays in force for later tests until it is replaced.
void TestWallpaper::setPermission(const QStringList& answer)
{
    // The portal's access question answered beforehand, in its real permission store.
    QDBusConnection bus = QDBusConnection::connectToBus(full_, QStringLiteral("permissions"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", answer.isEmpty() ? "DeletePermission" : "SetPermission");
    if (answer.isEmpty())
        call << "wallpaper"
             << "wallpaper"
             << "";
    else
        call << "wallpaper" << true << "wallpaper"
             << "" << answer;
    // Blocks until the store has replied, so the answer is in place before the caller asks the
    // portal. The reply itself is not checked, and deleting an answer that was never stored does
    // not fail the test.
    bus.call(call, QDBus::Block, 10000);
}

// Writes a 64 x 48 PNG of one colour into the private data folder and returns its full path. The
// folder is made each time because commandLine() removes it, and a name used before is
// overwritten.
QString TestWallpaper::picture(const QString& name, const QColor& colour)
{
    QDir().mkpath(home_.filePath("data/backgrounds"));
    const QString path = home_.filePath("data/backgrounds/" + name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

void TestWallpaper::fitsPerDesktop_data()
{
    QTest::addColumn<DesktopKind>("kind");
    QTest::addColumn<QStringList>("values"); // fill, fit, stretch, centre, tile, span; "-" for none
    const QStringList gsettings{"zoom", "scaled", "stretched", "centered", "wallpaper", "spanned"};
    QTest::newRow("gnome") << DesktopKind::Gnome << gsettings;
    QTest::newRow("mate") << DesktopKind::Mate << gsettings;
    QTest::newRow("cinnamon") << DesktopKind::Cinnamon << gsettings;
    QTest::newRow("xfce image-style") << DesktopKind::Xfce << QStringList{"5", "4", "3", "1", "2", "6"};
    QTest::newRow("plasma FillMode") << DesktopKind::Plasma << QStringList{"2", "1", "0", "6", "3", "-"};
    QTest::newRow("lxqt wallpaper-mode") << DesktopKind::Lxqt
                                         << QStringList{"zoom", "fit", "stretch", "center", "tile", "-"};
    QTest::newRow("sway bg mode") << DesktopKind::Sway << QStringList{"fill", "fit", "stretch", "center", "tile", "-"};
    QTest::newRow("compositor: its tool refuses")
        << DesktopKind::Compositor << QStringList{"fill", "fit", "stretch", "centre", "tile", "-"};
    QTest::newRow("unknown: portal only") << DesktopKind::Unknown << QStringList{"-", "-", "-", "-", "-", "-"};
}

void TestWallpaper::fitsPerDesktop()
{
    QFETCH(DesktopKind, kind);
    QFETCH(QStringList, values);
    const DesktopProfile profile = DesktopProfile::of(kind);
    QStringList got;
    for (BackgroundFit fit : allFits()) {
        got << profile.fitValue(fit).value_or("-");
        QCOMPARE(fitFromWord(fitWord(fit).toUpper()), fit);
    }
    QCOMPARE(got, values);
    QCOMPARE(fitFromWord("center"), BackgroundFit::Centre);
    QVERIFY(!fitFromWord("zoomed"));
    QCOMPARE(DesktopProfile::forCurrentDesktop("ubuntu:GNOME").kind, DesktopKind::Gnome);
    QCOMPARE(DesktopProfile::forCurrentDesktop("X-Cinnamon").kind, DesktopKind::Cinnamon);
    QCOMPARE(DesktopProfile::forCurrentDesktop("LXQt").kind, DesktopKind::Lxqt);
    QCOMPARE(DesktopProfile::forCurrentDesktop("Hyprland").kind, DesktopKind::Compositor);
    QCOMPARE(DesktopProfile::forCurrentDesktop("i3").name, "i3");
    QCOMPARE(DesktopProfile::forSession("", "/run/user/1000/sway-ipc.1000.7.sock").kind, DesktopKind::Sway);
    QCOMPARE(DesktopProfile::forSession("XFCE", "/run/user/1000/sway-ipc.1000.7.sock").kind, DesktopKind::Xfce);
}

void TestWallpaper::placement_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<BackgroundFit>("fit");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QRectF>("first");
    // A 200 x 100 screen throughout.
    QTest::newRow("fill crops the sides") << QSizeF(100, 100) << BackgroundFit::Fill << 1 << QRectF(0, -50, 200, 200);
    // Fit takes the smaller scale, 1, so the picture stays 100 x 100 and x = (200 - 100) / 2 = 50
    // leaves a bar on each side.
    QTest::newRow("fit bars the sides") << QSizeF(100, 100) << BackgroundFit::Fit << 1 << QRectF(50, 0, 100, 100);
    QTest::newRow("stretch") << QSizeF(100, 100) << BackgroundFit::Stretch << 1 << QRectF(0, 0, 200, 100);
    QTest::newRow("centre keeps its size") << QSizeF(40, 20) << BackgroundFit::Centre << 1 << QRectF(80, 40, 40, 20);
    // Centre never scales, so the offsets turn negative: (200 - 400) / 2 = -100 and (100 - 300) /
    // 2 = -100.
    QTest::newRow("centre, larger than the screen")
        << QSizeF(400, 300) << BackgroundFit::Centre << 1 << QRectF(-100, -100, 400, 300);
    // 200/60 is rounded up to 4 columns and 100/40 to 3 rows. The 12 copies cover 240 x 120, and
    // what lies beyond the screen is cut off.
    QTest::newRow("tile covers, last ones cut")
        << QSizeF(60, 40) << BackgroundFit::Tile << 4 * 3 << QRectF(0, 0, 60, 40);
    QTest::newRow("span fills the whole area")
        << QSizeF(400, 100) << BackgroundFit::Span << 1 << QRectF(-100, 0, 400, 100);
    // A picture without a size gives an empty list rather than a division by zero or an endless
    // row of tiles.
    QTest::newRow("empty picture") << QSizeF() << BackgroundFit::Fill << 0 << QRectF();
}

void TestWallpaper::placement()
{
    QFETCH(QSizeF, picture);
    QFETCH(BackgroundFit, fit);
    QFETCH(int, copies);
    QFETCH(QRectF, first);
    const QList<QRectF> placed = backgroundPlacement(picture, QSizeF(200, 100), fit);
    QCOMPARE(placed.size(), copies);
    if (copies > 0)
        QCOMPARE(placed.first(), first);
    // Every fit covers the screen except Fit and Centre, which may leave bars.
    if (fit != BackgroundFit::Fit && fit != BackgroundFit::Centre && copies > 0) {
        // Starts as a null rectangle, which united() ignores, and grows to the bounding box of the
        // copies. For the tiles that is 240 x 120, which holds the 200 x 100 screen.
        QRectF covered;
        for (const QRectF& r : placed)
            covered = covered.united(r);
        QVERIFY(covered.contains(QRectF(0, 0, 200, 100)));
    }
}

// Two screens of different sizes, the second lower down: each shows its own
// picture by its fit, black where no screen is.
void TestWallpaper::composedScreens()
{
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int x = 0; x < 50; ++x) // a blue band at the left quarter, cropped away by Fill
        for (int y = 0; y < 100; ++y)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::green);
    const QImage out = composeScreens(
        {{QRect(0, 0, 100, 100), wide, BackgroundFit::Fill}, {QRect(100, 20, 60, 40), small, BackgroundFit::Centre}});
    QCOMPARE(out.size(), QSize(160, 100));
    QCOMPARE(out.pixel(0, 50), qRgb(255, 0, 0)); // Fill took the middle of the wide picture
    QCOMPARE(out.pixel(99, 99), qRgb(255, 0, 0));
    QCOMPARE(out.pixel(130, 40), qRgb(0, 255, 0)); // centred on the second screen
    QCOMPARE(out.pixel(105, 25), qRgb(0, 0, 0));   // the second screen around its small picture
    QCOMPARE(out.pixel(130, 5), qRgb(0, 0, 0));    // above the second screen: no screen
    QCOMPARE(out.pixel(130, 95), qRgb(0, 0, 0));
    // A desktop whose screens do not start at 0,0 (one at 1280,0): the image
    // starts at the first screen's corner, the picture whole on it.
    const QImage offset = composeScreens({{QRect(1280, 0, 60, 40), small, BackgroundFit::Stretch}});
    QCOMPARE(offset.size(), QSize(60, 40));
    QCOMPARE(offset.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(offset.pixel(59, 39), qRgb(0, 255, 0));
    QVERIFY(composeScreens({}).isNull());
}

void TestWallpaper::screenChoicesKept()
{
    ScreenChoices c;
    // The quotes, comma and space in the name would break a format that only joined its fields
    // with separators.
    c.set("HDMI-1", {"/b/it's \"x\", y.png", BackgroundFit::Tile});
    c.set("DP-2", {"/b/z.png", BackgroundFit::Fit});
    const ScreenChoices back = ScreenChoices::fromText(c.toText());
    QCOMPARE(back.of("HDMI-1"), std::optional(ScreenChoices::Choice{"/b/it's \"x\", y.png", BackgroundFit::Tile}));
    QCOMPARE(back.of("DP-2")->fit, BackgroundFit::Fit);
    QVERIFY(!back.of("VGA-1"));
    // Text that cannot be parsed gives no choices instead of an error, so a damaged settings file
    // costs the choices but does not stop the program.
    QVERIFY(ScreenChoices::fromText("not json").isEmpty());
    // An entry whose fit word is unknown is dropped whole. Keeping its picture with some other fit
    // would show a choice that was never made.
    QVERIFY(ScreenChoices::fromText("{\"HDMI-1\":{\"picture\":\"/a.png\",\"fit\":\"zoomed\"}}").isEmpty());
}

void TestWallpaper::smallPicturesAreCentred_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<BackgroundFit>("remembered");
    QTest::addColumn<BackgroundFit>("given");
    QTest::newRow("icon, fill") << QSize(48, 48) << BackgroundFit::Fill << BackgroundFit::Centre;
    QTest::newRow("icon, stretch") << QSize(48, 48) << BackgroundFit::Stretch << BackgroundFit::Centre;
    QTest::newRow("icon, tile kept") << QSize(48, 48) << BackgroundFit::Tile << BackgroundFit::Tile;
    // Half of the 1280 pixel width is 640, so 641 is one pixel past the limit. The height of 100
    // is far below half of 1024 and still does not make the picture count as small.
    QTest::newRow("just over half") << QSize(641, 100) << BackgroundFit::Fill << BackgroundFit::Fill;
    QTest::newRow("photo, fit") << QSize(4000, 3000) << BackgroundFit::Fit << BackgroundFit::Fit;
    // When the size could not be read there is nothing to judge by, and the remembered fit stays.
    QTest::newRow("unknown size") << QSize() << BackgroundFit::Fill << BackgroundFit::Fill;
}

void TestWallpaper::smallPicturesAreCentred()
{
    QFETCH(QSize, picture);
    QFETCH(BackgroundFit, remembered);
    QFETCH(BackgroundFit, given);
    QCOMPARE(defaultFitFor(picture, QSize(1280, 1024), remembered), given);
}

void TestWallpaper::gnomeThroughThePortal_data()
{
    QTest::addColumn<BackgroundFit>("fit");
    QTest::addColumn<BackgroundTarget>("target");
    QTest::addColumn<QString>("options");
    QTest::newRow("fill") << BackgroundFit::Fill << BackgroundTarget::Desktop << "'zoom'";
    QTest::newRow("centre") << BackgroundFit::Centre << BackgroundTarget::Desktop << "'centered'";
    QTest::newRow("tile and lock screen") << BackgroundFit::Tile << BackgroundTarget::Both << "'wallpaper'";
    QTest::newRow("span") << BackgroundFit::Span << BackgroundTarget::Desktop << "'spanned'";
}

// The real portal and its GNOME backend; the access question answered "yes"
// beforehand in the real permission store. GNOME's backend copies the
// picture to ~/.config/background and points picture-uri there.
void TestWallpaper::gnomeThroughThePortal()
{
    QFETCH(BackgroundFit, fit);
    QFETCH(BackgroundTarget, target);
    QFETCH(QString, options);
    setPermission({"yes"});
    // Each row gets its own file name and its own shade of blue. A background left over from the
    // row before differs in name and in bytes and cannot pass for this one.
    const QString path =
        picture(QStringLiteral("sky %1.png").arg(QTest::currentDataTag()), QColor(10, 20, int(fit) * 40));
    WallpaperSetter setter(env("GNOME", true));
    const BackgroundResult r = setAndWait(setter, path, ask(fit, target));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString shown = tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"});
    QString file = shown.mid(1, shown.size() - 2);
    if (file.startsWith("file://"))
        file = QUrl(file).toLocalFile();
    // The backend keeps a copy under another path, so the path in the setting cannot be compared
    // with the one asked for. Equal bytes show that the right picture got there.
    QFile a(file), b(path);
    QVERIFY2(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), qPrintable(shown));
    QCOMPARE(a.readAll(), b.readAll());
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}), options);
    const QString lock = tool({"gsettings", "get", "org.gnome.desktop.screensaver", "picture-uri"});
    // Both sides are booleans: the lock screen key must name this picture exactly when the request
    // was for both. It is compared by the original file's URI, not by the portal's copy. For the
    // other rows the name unique to the row makes sure that an older value does not match.
    QCOMPARE(lock.contains(QUrl::fromLocalFile(path).toEncoded()), target == BackgroundTarget::Both);
}

void TestWallpaper::portalDeniedBefore()
{
    setPermission({"no"});
    const QString before = tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"});
    WallpaperSetter setter(env("GNOME", true));
    QElapsedTimer clock;
    clock.start();
    const BackgroundResult r = setAndWait(setter, picture("denied.png", Qt::red), ask(BackgroundFit::Fill));
    QVERIFY(!r.ok);
    // The message has to tell the user that an earlier "Deny" is the reason and where it can be
    // changed, because the portal shows no dialog in this case.
    QVERIFY2(r.error.contains("Deny") && r.error.contains("privacy settings"), qPrintable(r.error));
    // The portal has 30 s here, so an answer within 10 s proves that the refusal itself was
    // reported and not a time-out.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"}), before);
    // Takes the refusal out of the store again, so that it does not decide a later portal request.
    setPermission({});
}

// No stored answer: the real portal asks on the X server, where nobody
// answers. The program gives up after its own time, and its event loop ran
// meanwhile (no call blocks it).
void TestWallpaper::portalThatDoesNotAnswer()
{
    setPermission({});
    // The 3000 ms given here are what the message below repeats as "3 seconds".
    WallpaperSetter setter(env("GNOME", true, 3000));
    int ticks = 0;
    QTimer tick;
    // Counts how often the event loop gets round to a timer. About 30 ticks fit into 3 s at one
    // each 100 ms; a blocking call to the portal would hold them up, and asking for 20 leaves room
    // for a slow machine.
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    const BackgroundResult r = setAndWait(setter, picture("unanswered.png", Qt::blue), ask(BackgroundFit::Fill));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("did not answer within 3 seconds"), qPrintable(r.error));
    // Well below the 40 s that setAndWait() would wait, so it is the setter that ended this and
    // not the helper.
    QVERIFY(clock.elapsed() < 8000);
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
}

// A portal without SetWallpaperFile (a test double on the bus without the
// real one): the URI method follows, with the parent window handed on.
void TestWallpaper::portalWithoutFileMethod()
{
    // The double has a connection of its own, so calls from the setter go through the bus daemon
    // as they would between two processes. Both live in this thread, though: the double answers
    // only while setAndWait() runs the event loop, and a setter that blocked on the call would
    // wait in vain.
    QDBusConnection bus = QDBusConnection::connectToBus(bareAddress_, QStringLiteral("uriportal"));
    UriOnlyPortal portal(bus);
    QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is in place, so nobody can find a portal that has no
    // object yet.
    QVERIFY(bus.registerService(kPortal));
    // A desktop name without a profile of its own leaves the portal as the only way to set the
    // background.
    WallpaperSetter setter(env("Enlightenment", false));
    BackgroundRequest request = ask(BackgroundFit::Fill);
    request.parentWindow = "x11:4a0000b";
    const QString path = picture("50% off.png", Qt::green);
    const BackgroundResult r = setAndWait(setter, path, request);
    // The name and object are given up before the first check, because a failing QVERIFY leaves
    // the function at once. If the name stayed owned, later tests on the bare bus would find a
    // portal there.
    bus.unregisterService(kPortal);
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(portal.uris, QStringList{QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())});
    QCOMPARE(portal.parents, QStringList{"x11:4a0000b"});
}

void TestWallpaper::portalPartPutBack_data()
{
    QTest::addColumn<bool>("locked"); // an administrator's dconf lock, else a gsettings that fails part way
    QTest::addColumn<QString>("error");
    QTest::newRow("lock screen locked in dconf")
        << true << "org.gnome.desktop.screensaver picture-uri cannot be changed (an administrator has locked it)";
    QTest::newRow("lock screen refused after the portal") << false << "refused";
}

// GNOME through the real portal with Both, where the lock screen's picture
// cannot be written: a real dconf lock (a system database compiled with
// dconf, in this program's profile only; the portal's backend writes the
// user's database as before), or a gsettings that refuses the lock screen
// (a stand-in, so the failure comes after the portal has set the desktop).
// Either way the desktop's picture keys are as they were.
void TestWallpaper::portalPartPutBack()
{
    QFETCH(bool, locked);
    QFETCH(QString, error);
    setPermission({"yes"});
    const QString schema = "org.gnome.desktop.background";
    tool({"gsettings", "set", schema, "picture-uri", "file:///before.png"});
    tool({"gsettings", "set", schema, "picture-uri-dark", "file:///before-dark.png"});
    QTemporaryDir dir;
    DesktopSession session = env("GNOME", true);
    if (locked) {
        QVERIFY(QDir().mkpath(dir.filePath("keyfiles/locks")));
        QFile keys(dir.filePath("keyfiles/00-lock")), locks(dir.filePath("keyfiles/locks/00-lock"));
        QVERIFY(keys.open(QIODevice::WriteOnly) && locks.open(QIODevice::WriteOnly));
        keys.write("[org/gnome/desktop/screensaver]\npicture-uri='file:///locked.png'\n");
        locks.write("/org/gnome/desktop/screensaver/picture-uri\n");
        keys.close();
        locks.close();
        QProcess compile;
        compile.start("dconf", {"compile", dir.filePath("locked.db"), dir.filePath("keyfiles")});
        QVERIFY2(compile.waitForFinished(10000) && compile.exitCode() == 0,
                 "dconf is missing: scripts/setup --test installs dconf-cli");
        QFile profile(dir.filePath("profile"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write("user-db:user\nfile-db:" + dir.filePath("locked.db").toUtf8() + "\n");
        profile.close();
        session.process.insert("DCONF_PROFILE", profile.fileName());
    } else {
        QVERIFY(writeScript(dir.filePath("gsettings"),
                            "[ \"$1\" = set ] && [ \"$2\" = org.gnome.desktop.screensaver ] && "
                            "{ echo refused >&2; exit 1; }\nexec /usr/bin/gsettings \"$@\"\n"));
        session.process.insert("PATH", dir.path() + ":/usr/bin:/bin");
    }
    WallpaperSetter setter(session);
    const BackgroundResult r = setAndWait(setter, picture("both, refused.png", Qt::darkMagenta),
                                          ask(BackgroundFit::Fit, BackgroundTarget::Both));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(tool({"gsettings", "get", schema, "picture-uri"}), "'file:///before.png'");
    QCOMPARE(tool({"gsettings", "get", schema, "picture-uri-dark"}), "'file:///before-dark.png'");
}

void TestWallpaper::gsettingsDesktops_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("key");
    // Tells what the key holds: Cinnamon's picture-uri takes an encoded URI and MATE's
    // picture-filename a plain path.
    QTest::addColumn<bool>("uri");
    QTest::addColumn<BackgroundFit>("fit");
    QTest::addColumn<QString>("options");
    QTest::newRow("mate, fit") << "MATE"
                               << "org.mate.background"
                               << "picture-filename" << false << BackgroundFit::Fit << "'scaled'";
    QTest::newRow("mate, stretch") << "MATE"
                                   << "org.mate.background"
                                   << "picture-filename" << false << BackgroundFit::Stretch << "'stretched'";
    QTest::newRow("cinnamon, tile") << "X-Cinnamon"
                                    << "org.cinnamon.desktop.background"
                                    << "picture-uri" << true << BackgroundFit::Tile << "'wallpaper'";
    QTest::newRow("cinnamon, span") << "X-Cinnamon"
                                    << "org.cinnamon.desktop.background"
                                    << "picture-uri" << true << BackgroundFit::Span << "'spanned'";
}

// MATE and Cinnamon with their real schemas and dconf, on the bus with a
// portal: their own settings come first (the GNOME portal would write keys
// they never read). A name with quotes reads back exactly.
void TestWallpaper::gsettingsDesktops()
{
    QFETCH(QString, desktop);
    QFETCH(QString, schema);
    QFETCH(QString, key);
    QFETCH(bool, uri);
    QFETCH(BackgroundFit, fit);
    QFETCH(QString, options);
    const QString path = picture(QStringLiteral("it's \"%1\".png").arg(int(fit)), Qt::yellow);
    WallpaperSetter setter(env(desktop, true));
    const BackgroundResult r = setAndWait(setter, path, ask(fit));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString value = uri ? QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) : path;
    // gsettings prints a string with a single quote in double quotes.
    QString printed = tool({"gsettings", "get", schema, key});
    // Takes off the outer quotes and undoes the backslash before either kind of inner quote. With
    // the fit number 1, "…/it's \"1\".png" as printed becomes …/it's "1".png, which is the name as
    // it was written.
    QCOMPARE(printed.mid(1, printed.size() - 2).replace("\\'", "'").replace("\\\"", "\""), value);
    QCOMPARE(tool({"gsettings", "get", schema, "picture-options"}), options);
}

// GNOME on a bus without a portal: its own settings, both picture keys.
void TestWallpaper::gnomeWithoutPortal()
{
    const QString path = picture("no portal.png", Qt::cyan);
    WallpaperSetter setter(env("GNOME", false));
    // A request for the lock screen alone must leave the desktop's picture as it was, so the
    // screensaver key has to hold the URI and the background key must not. Only then is the same
    // picture set on the desktop, where the comparison would otherwise prove nothing.
    const BackgroundResult r = setAndWait(setter, path, ask(BackgroundFit::Centre, BackgroundTarget::LockScreen));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString uri = "'" + QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) + "'";
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.screensaver", "picture-uri"}, false), uri);
    QVERIFY(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"}, false) != uri);

    WallpaperSetter again(env("GNOME", false));
    const BackgroundResult d = setAndWait(again, path, ask(BackgroundFit::Fit));
    QVERIFY2(d.ok, qPrintable(d.error));
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"}, false), uri);
    // GNOME shows picture-uri-dark when its dark style is on. With only the light key written, the
    // background would seem unchanged to users of that style.
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri-dark"}, false), uri);
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}, false), "'scaled'");
}

void TestWallpaper::gnomeDarkStyle_data()
{
    QTest::addColumn<BackgroundStyle>("style");
    QTest::addColumn<bool>("light"); // whether picture-uri gets it
    QTest::addColumn<bool>("dark");  // whether picture-uri-dark does
    QTest::newRow("Light") << BackgroundStyle::Light << true << false;
    QTest::newRow("Dark") << BackgroundStyle::Dark << false << true;
    QTest::newRow("Both") << BackgroundStyle::Both << true << true;
}

// GNOME keeps a second picture for its dark style: one style's picture
// leaves the other's as it was (through GNOME's settings: its portal
// backend sets both), Both sets both. On the bus with the real portal.
void TestWallpaper::gnomeDarkStyle()
{
    QFETCH(BackgroundStyle, style);
    QFETCH(bool, light);
    QFETCH(bool, dark);
    setPermission({"yes"});
    const QString schema = "org.gnome.desktop.background";
    tool({"gsettings", "set", schema, "picture-uri", "file:///before-light.png"});
    tool({"gsettings", "set", schema, "picture-uri-dark", "file:///before-dark.png"});
    const QString path = picture(QStringLiteral("style %1.png").arg(QTest::currentDataTag()), Qt::darkGray);
    WallpaperSetter setter(env("GNOME", true));
    BackgroundRequest request = ask(BackgroundFit::Centre);
    request.style = style;
    const BackgroundResult r = setAndWait(setter, path, request);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The portal's backend sets its own copy; GNOME's settings the copy itself.
    auto holdsIt = [&](const QString& key) {
        QString value = tool({"gsettings", "get", schema, key});
        value = value.mid(1, value.size() - 2);
        QFile a(value.startsWith("file://") ? QUrl(value).toLocalFile() : value), b(path);
        return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    };
    QCOMPARE(holdsIt("picture-uri"), light);
    QCOMPARE(holdsIt("picture-uri-dark"), dark);
    if (!light)
        QCOMPARE(tool({"gsettings", "get", schema, "picture-uri"}), "'file:///before-light.png'");
    if (!dark)
        QCOMPARE(tool({"gsettings", "get", schema, "picture-uri-dark"}), "'file:///before-dark.png'");
    QCOMPARE(tool({"gsettings", "get", schema, "picture-options"}), "'centered'");
}

void TestWallpaper::xfce_data()
{
    QTest::addColumn<QStringList>("monitors"); // what xfconf holds first, "monitor/workspace"
    QTest::addColumn<QString>("screen");
    QTest::addColumn<BackgroundFit>("fit");
    QTest::addColumn<int>("shownNow");    // "this workspace", the window manager's; -1: "all workspaces"
    QTest::addColumn<QStringList>("set"); // the "monitor/workspace"s that get the picture
    const QStringList two{"HDMI-1/workspace0", "HDMI-1/workspace1"};
    QTest::newRow("every workspace") << two << "" << BackgroundFit::Fill << -1 << two;
    QTest::newRow("this workspace") << two << "" << BackgroundFit::Tile << 1 << QStringList{"HDMI-1/workspace1"};
    QTest::newRow("this workspace, never set")
        << two << "" << BackgroundFit::Fit << 3 << QStringList{"HDMI-1/workspace3"};
    QTest::newRow("one screen of two") << QStringList{"HDMI-1/workspace0", "DP-2/workspace0"} << "DP-2"
                                       << BackgroundFit::Centre << -1 << QStringList{"DP-2/workspace0"};
    QTest::newRow("nothing written yet") << QStringList() << "" << BackgroundFit::Span << -1
                                         << QStringList{"HDMI-1/workspace0", "DP-2/workspace0"};
}

// Real xfconfd (started by the bus) and xfconf-query.
void TestWallpaper::xfce()
{
    QFETCH(QStringList, monitors);
    QFETCH(QString, screen);
    QFETCH(BackgroundFit, fit);
    QFETCH(int, shownNow);
    QFETCH(QStringList, set);
    const QString base = "/backdrop/screen0/monitor";
    // The workspace the window manager shows, on the root window as it keeps it.
    QProcess xprop;
    xprop.start("xprop", {"-display", display_, "-root", "-f", "_NET_CURRENT_DESKTOP", "32c", "-set",
                          "_NET_CURRENT_DESKTOP", QString::number(std::max(shownNow, 0))});
    QVERIFY2(xprop.waitForFinished(10000) && xprop.exitCode() == 0, "scripts/setup --test installs x11-utils");
    tool({"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop", "-r", "-R"}, true);
    for (const QString& m : monitors)
        tool({"xfconf-query", "-c", "xfce4-desktop", "-p", base + m + "/last-image", "-n", "-t", "string", "-s",
              "/old.png"},
             true);
    const QString path = picture(QStringLiteral("xfce %1.png").arg(QTest::currentDataTag()), Qt::magenta);
    // On the bus with GNOME's portal backend, which would "succeed" by
    // writing GNOME's keys that XFCE never reads: XFCE's own way comes first.
    setPermission({"yes"});
    const QString gnome = tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"});
    WallpaperSetter setter(env("XFCE", true));
    BackgroundRequest request = ask(fit, BackgroundTarget::Desktop, screen);
    request.allWorkspaces = shownNow < 0;
    const BackgroundResult r = setAndWait(setter, path, request);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString style = *DesktopProfile::of(DesktopKind::Xfce).fitValue(fit);
    for (const QString& m : monitors + set) {
        const bool changed = set.contains(m);
        QCOMPARE(tool({"xfconf-query", "-c", "xfce4-desktop", "-p", base + m + "/last-image"}, true),
                 changed ? path : QStringLiteral("/old.png"));
        if (changed)
            QCOMPARE(tool({"xfconf-query", "-c", "xfce4-desktop", "-p", base + m + "/image-style"}, true), style);
    }
    QCOMPARE(tool({"gsettings", "get", "org.gnome.desktop.background", "picture-uri"}), gnome);
}

void TestWallpaper::xfceRollback_data()
{
    QTest::addColumn<bool>("otherType"); // VGA-2's picture is a number
    QTest::addColumn<QString>("error");
    // xfconfd refuses to change a locked property (Permission denied), but
    // xfconf-query does not wait for its answer: the refusal of the last
    // write shows when VGA-2's style is read back.
    QTest::newRow("style locked by the administrator")
        << false
        << "XFCE did not keep the new background: /backdrop/screen0/monitorVGA-2/workspace0/image-style reads 1.";
    // xfconf-query writes a value in the type the property has and cannot
    // make a path a number: the third of the four writes fails.
    QTest::newRow("picture of another type") << true << "Unable to convert";
}

// Two monitors and the real xfconfd refusing one write part way: every
// monitor's properties are put back, the first monitor's too (written
// before the refusal), and the style that was not there is removed again.
void TestWallpaper::xfceRollback()
{
    QFETCH(bool, otherType);
    QFETCH(QString, error);
    const QString first = "/backdrop/screen0/monitorDVI-1/workspace0/";
    const QString second = "/backdrop/screen0/monitorVGA-2/workspace0/";
    auto query = [&](const QStringList& args) {
        return tool(QStringList{"xfconf-query", "-c", "xfce4-desktop"} + args);
    };
    query({"-p", "/backdrop", "-r", "-R"});
    query({"-p", first + "last-image", "-n", "-t", "string", "-s", "/old first.png"});
    query({"-p", second + "last-image", "-n", "-t", otherType ? "int" : "string", "-s", otherType ? "7" : "/old.png"});
    // XFCE lists DVI-1 first, so its picture and style are written first.
    const QString listed = query({"-l"});
    QVERIFY2(listed.indexOf(first) >= 0 && listed.indexOf(first) < listed.indexOf(second), qPrintable(listed));
    QVERIFY(!listed.contains(first + "image-style"));

    WallpaperSetter setter(env("XFCE", true));
    const BackgroundResult r = setAndWait(setter, picture("rolled back.png", Qt::darkGreen), ask(BackgroundFit::Fill));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(query({"-p", first + "last-image"}), "/old first.png");
    QVERIFY(!query({"-l"}).contains(first + "image-style"));
    QCOMPARE(query({"-p", second + "last-image"}), otherType ? "7" : "/old.png");
    QCOMPARE(query({"-p", second + "image-style"}), "1");
}

// A gsettings that refuses one key (a stand-in wrapping the real one, so a
// failure part-way can be seen): the keys already set are put back.
void TestWallpaper::nothingIsHalfSet()
{
    QTemporaryDir bin;
    QVERIFY(writeScript(bin.filePath("gsettings"),
                        "[ \"$1\" = set ] && [ \"$3\" = picture-options ] && { echo refused >&2; exit 1; }\n"
                        "exec /usr/bin/gsettings \"$@\"\n"));
    tool({"gsettings", "set", "org.mate.background", "picture-filename", "/before.png"});
    DesktopSession e = env("MATE", true);
    e.process.insert("PATH", bin.path() + ":/usr/bin:/bin");
    WallpaperSetter setter(e);
    const BackgroundResult r = setAndWait(setter, picture("half.png", Qt::gray), ask(BackgroundFit::Tile));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("refused"), qPrintable(r.error));
    QCOMPARE(tool({"gsettings", "get", "org.mate.background", "picture-filename"}), "'/before.png'");
}

// Settings kept in memory, with a tool that fails where a row says: the
// shared step's every failure at will, which no real desktop tool offers
// (the real xfconfd's refusal is xfceRollback's). A refused write has
// still changed its setting, as a tool killed part way may have.
class MemorySettings : public SettingsTool {
public:
    QMap<QString, QString> held; // absent keys are not there
    int failWrite = -1;          // the write (from 0) that fails
    QString ignored;             // the key whose writes the desktop drops
    QString failRecord, failReadBack;
    int writes = 0;

    bool read(const Setting& s, Reading* now, QString* error) override
    {
        if (s.key == (writes == 0 ? failRecord : failReadBack)) {
            *error = "cannot read " + s.key;
            return false;
        }
        now->exists = held.contains(s.key);
        now->value = now->stored = held.value(s.key);
        return true;
    }
    bool write(const Setting& s, const Reading&, QString* error) override
    {
        if (s.key != ignored)
            held[s.key] = s.value;
        if (writes++ != failWrite)
            return true;
        *error = "refused " + s.key;
        return false;
    }
    bool restore(const Setting& s, const Reading& before, QString*) override
    {
        if (before.exists)
            held[s.key] = before.stored;
        else
            held.remove(s.key);
        return true;
    }
};

void TestWallpaper::settingsAllOrNone_data()
{
    QTest::addColumn<int>("failWrite");
    QTest::addColumn<QString>("ignored");
    QTest::addColumn<QString>("failRecord");
    QTest::addColumn<QString>("failReadBack");
    QTest::addColumn<QString>("error"); // empty: all set
    QTest::newRow("all kept") << -1 << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("first write refused") << 0 << ""
                                         << ""
                                         << ""
                                         << "refused a";
    QTest::newRow("middle write refused") << 1 << ""
                                          << ""
                                          << ""
                                          << "refused b";
    QTest::newRow("last write refused") << 2 << ""
                                        << ""
                                        << ""
                                        << "refused c";
    QTest::newRow("reads back otherwise") << -1 << "b"
                                          << ""
                                          << ""
                                          << "Test did not keep the new background: schema b reads nothing.";
    QTest::newRow("read back refused") << -1 << ""
                                       << ""
                                       << "c"
                                       << "cannot read c";
    QTest::newRow("nothing recorded, nothing written") << -1 << ""
                                                       << "b"
                                                       << ""
                                                       << "cannot read b";
}

// Every setting is as before unless all read back as written: those that
// were there hold their old value, the one that was not is gone again.
void TestWallpaper::settingsAllOrNone()
{
    QFETCH(int, failWrite);
    QFETCH(QString, ignored);
    QFETCH(QString, failRecord);
    QFETCH(QString, failReadBack);
    QFETCH(QString, error);
    MemorySettings tool;
    tool.held = {{"a", "old a"}, {"c", "old c"}};
    const QMap<QString, QString> before = tool.held;
    tool.failWrite = failWrite;
    tool.ignored = ignored;
    tool.failRecord = failRecord;
    tool.failReadBack = failReadBack;
    const BackgroundResult r = SettingsChange::apply(
        tool, "Test", {{{}, "a", "new a", {}}, {"schema", "b", "new b", {}}, {{}, "c", "new c", {}}});
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok, error.isEmpty());
    if (r.ok)
        QCOMPARE(tool.held, (QMap<QString, QString>{{"a", "new a"}, {"b", "new b"}, {"c", "new c"}}));
    else
        QCOMPARE(tool.held, before);
    if (!failRecord.isEmpty())
        QCOMPARE(tool.writes, 0);
}

void TestWallpaper::plasma()
{
    // The shell answers from a thread of its own, as another process would
    // while the setter waits for it.
    QThread thread;
    thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(bareAddress_, QStringLiteral("plasma"));
    FakePlasma shell;
    shell.moveToThread(&thread);
    auto stop = qScopeGuard([&] {
        thread.quit();
        thread.wait();
    });
    QVERIFY(bus.registerObject("/PlasmaShell", &shell, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.kde.plasmashell"));
    const QString path = picture("plasma.png", Qt::darkRed);
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    // Plasma holds what was asked on both screens: set.
    shell.holds = QStringLiteral("[{\"screen\":0,\"plugin\":\"org.kde.image\",\"image\":\"%1\",\"mode\":\"6\"},"
                                 "{\"screen\":1,\"plugin\":\"org.kde.image\",\"image\":\"%1\",\"mode\":\"6\"}]")
                      .arg(uri);
    WallpaperSetter setter(env("KDE", false));
    BackgroundResult r = setAndWait(setter, path, ask(BackgroundFit::Centre));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(shell.scripts.size(), 2);
    QVERIFY(shell.scripts[0].contains("var mode = 6;") && shell.scripts[0].contains("var screen = -1;"));
    // One screen: the script names it; a screen still showing the old
    // picture is not this request's business.
    shell.scripts.clear();
    shell.holds =
        QStringLiteral("[{\"screen\":0,\"plugin\":\"org.kde.image\",\"image\":\"file:///old\",\"mode\":\"2\"},"
                       "{\"screen\":1,\"plugin\":\"org.kde.image\",\"image\":\"%1\",\"mode\":\"2\"}]")
            .arg(uri);
    WallpaperSetter one(env("KDE", false));
    r = setAndWait(one, path, ask(BackgroundFit::Fill, BackgroundTarget::Desktop, "DP-2"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(shell.scripts[0].contains("var screen = 1;"));
    // The lock screen through KDE's real kwriteconfig5, read back by kreadconfig5.
    WallpaperSetter lock(env("KDE", false));
    r = setAndWait(lock, path, ask(BackgroundFit::Fit, BackgroundTarget::LockScreen));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QStringList group{"--file",    "kscreenlockerrc", "--group",       "Greeter", "--group",
                            "Wallpaper", "--group",         "org.kde.image", "--group", "General"};
    QCOMPARE(tool(QStringList{"kreadconfig5"} + group + QStringList{"--key", "Image"}, false), uri);
    QCOMPARE(tool(QStringList{"kreadconfig5"} + group + QStringList{"--key", "FillMode"}, false), "1");
    QVERIFY(QFile::exists(home_.filePath("config/kscreenlockerrc")));
    // What Plasma's settings name: the desktops' picture and the lock screen's, so neither copy goes.
    shell.holds =
        QStringLiteral("[{\"screen\":0,\"plugin\":\"org.kde.image\",\"image\":\"file:///old\",\"mode\":\"2\"}]");
    QCOMPARE(lock.shown(), (QStringList{"/old", path}));
    // Plasma did not keep it: a failure, never reported as set.
    WallpaperSetter all(env("KDE", false));
    r = setAndWait(all, path, ask(BackgroundFit::Fill));
    bus.unregisterService("org.kde.plasmashell");
    bus.unregisterObject("/PlasmaShell");
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains("did not keep") && r.error.contains("file:///old"), qPrintable(r.error));
}

void TestWallpaper::plasmaScriptKeepsTheUriQuoted()
{
    const QString hostile = QStringLiteral("file:///w/\"]; evil(); [\"\\\n.jpg");
    const QString script = PlasmaDesktop::script(hostile, "2); evil(", -1);
    const qsizetype from = script.indexOf("var uri = ") + 10;
    const qsizetype to = script.indexOf("[0];", from);
    const QJsonDocument literal = QJsonDocument::fromJson(script.mid(from, to - from).toUtf8());
    QCOMPARE(literal.toVariant().toList().value(0).toString(), hostile);
    QVERIFY(!script.contains("evil(); [\"\\\n"));
    QVERIFY(script.contains("var mode = 0;\n"));
}

// The real pcmanfm-qt, running LXQt's desktop (its "lxqt" profile) on the
// test's X server and bus: the real program sets each fit LXQt has, and
// pcmanfm-qt's settings name the copy, which stays. (pcmanfm-qt keeps no
// mode there that could be read back: it writes "none".) Then a stand-in
// that drops every change: reported, and the copy nothing names is gone.
void TestWallpaper::lxqt()
{
    QVERIFY2(!QStandardPaths::findExecutable("pcmanfm-qt").isEmpty(), "scripts/setup --test installs pcmanfm-qt");
    QProcessEnvironment e = sessionEnv("LXQt");
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    QProcess desktop;
    desktop.setProcessEnvironment(e);
    desktop.start("pcmanfm-qt", {"--desktop", "--profile=lxqt"});
    auto stop = qScopeGuard([&] {
        desktop.terminate();
        if (!desktop.waitForFinished(5000))
            desktop.kill();
    });
    QDBusConnection bus = QDBusConnection::connectToBus(full_, QStringLiteral("lxqt-watch"));
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered("org.pcmanfm.PCManFM"), 20000);
    const QString conf = home_.filePath("config/pcmanfm-qt/lxqt/settings.conf");
    QDir().mkpath(home_.filePath("pics"));
    QString said;
    for (const char* fit : {"fill", "fit", "stretch", "centre", "tile"}) {
        const QString source = home_.filePath(QStringLiteral("pics/lxqt %1.png").arg(fit));
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(QColor(QRandomGenerator::global()->generate()));
        QVERIFY(image.save(source, "PNG"));
        QVERIFY2(program({"--set-background", source, "--fit", fit}, &said, "LXQt") == 0, qPrintable(said));
        const QString copy = home_.filePath(QStringLiteral("data/backgrounds/lxqt %1.png").arg(fit));
        QVERIFY(QFile::exists(copy));
        QCOMPARE(QSettings(conf, QSettings::IniFormat).value("Desktop/Wallpaper").toString(), copy);
    }

    QTemporaryDir bin;
    QVERIFY(writeScript(bin.filePath("pcmanfm-qt"), "exit 0\n"));
    const QString dropped = picture("lxqt dropped.png", Qt::darkBlue);
    QDir().mkpath(home_.filePath("pics"));
    QVERIFY(QFile::rename(dropped, home_.filePath("pics/lxqt dropped.png")));
    QCOMPARE(program({"--set-background", home_.filePath("pics/lxqt dropped.png")}, &said, "LXQt",
                     bin.path() + ":/usr/bin:/bin"),
             1);
    QVERIFY2(said.contains("LXQt did not keep the new background"), qPrintable(said));
    QVERIFY(!QFile::exists(home_.filePath("data/backgrounds/lxqt dropped.png")));
    QVERIFY(QFile::exists(home_.filePath("data/backgrounds/lxqt tile.png")));
}

void TestWallpaper::wallpaperTools_data()
{
    QTest::addColumn<QString>("tool"); // the stand-in that runs: hyprpaper, awww, or none
    QTest::addColumn<BackgroundRequest>("request");
    QTest::addColumn<QStringList>("calls"); // the calls that set it (@ is the picture)
    QTest::addColumn<QString>("error");
    QTest::newRow("hyprpaper, fill") << "hyprpaper" << ask(BackgroundFit::Fill)
                                     << QStringList{"hyprctl hyprpaper preload @",
                                                    "hyprctl hyprpaper wallpaper HDMI-1,@",
                                                    "hyprctl hyprpaper wallpaper DP-2,@"}
                                     << "";
    QTest::newRow("hyprpaper, fit on DP-2")
        << "hyprpaper" << ask(BackgroundFit::Fit, BackgroundTarget::Desktop, "DP-2")
        << QStringList{"hyprctl hyprpaper preload @", "hyprctl hyprpaper wallpaper DP-2,contain:@"} << "";
    QTest::newRow("hyprpaper, tile") << "hyprpaper" << ask(BackgroundFit::Tile)
                                     << QStringList{"hyprctl hyprpaper preload @",
                                                    "hyprctl hyprpaper wallpaper HDMI-1,tile:@",
                                                    "hyprctl hyprpaper wallpaper DP-2,tile:@"}
                                     << "";
    QTest::newRow("hyprpaper, stretch") << "hyprpaper" << ask(BackgroundFit::Stretch) << QStringList()
                                        << "hyprpaper has no \"Stretch\" fit";
    QTest::newRow("hyprpaper drops it") << "hyprpaper dropping" << ask(BackgroundFit::Fill) << QStringList()
                                        << "hyprpaper did not keep the new background";
    QTest::newRow("awww, fill") << "awww" << ask(BackgroundFit::Fill)
                                << QStringList{"awww img -o DP-2 --resize crop -- @",
                                               "awww img -o HDMI-1 --resize crop -- @"}
                                << "";
    QTest::newRow("awww, centre on DP-2") << "awww" << ask(BackgroundFit::Centre, BackgroundTarget::Desktop, "DP-2")
                                          << QStringList{"awww img -o DP-2 --resize no -- @"} << "";
    QTest::newRow("awww, tile") << "awww" << ask(BackgroundFit::Tile) << QStringList() << "awww has no \"Tile\" fit";
    QTest::newRow("none runs") << "none" << ask(BackgroundFit::Fill) << QStringList()
                               << "no wallpaper tool answers here: install and start one";
}

// Hyprland's hyprpaper and awww are not packaged in Debian 12, so here they
// are stand-ins that speak the IPC their documentation gives (hyprctl
// hyprpaper preload / wallpaper "OUTPUT,FILE" / listactive, hyprctl
// monitors -j; awww img -o OUTPUT --resize MODE FILE / query), keep what
// they were told and record each call. Each fit is mapped or refused,
// each output by its name, and the picture is read back from the tool.
void TestWallpaper::wallpaperTools()
{
    QFETCH(QString, tool);
    QFETCH(BackgroundRequest, request);
    QFETCH(QStringList, calls);
    QFETCH(QString, error);
    QTemporaryDir bin;
    const QString state = bin.filePath("state");
    if (tool.startsWith("hyprpaper"))
        QVERIFY(writeScript(bin.filePath("hyprctl"),
                            "echo \"hyprctl $*\" >> \"$MF_TOOL_STATE.calls\"\n"
                            "case \"$1 $2\" in\n"
                            "'monitors -j') echo '[{\"name\":\"HDMI-1\"},{\"name\":\"DP-2\"}]' ;;\n"
                            "'hyprpaper listactive') cat \"$MF_TOOL_STATE\" 2>/dev/null; true ;;\n"
                            "'hyprpaper preload') echo ok ;;\n"
                            "'hyprpaper wallpaper') [ -n \"$MF_TOOL_DROPS\" ] && { echo ok; exit 0; }\n"
                            "  out=\"${3%%,*}\"; file=\"${3#*,}\"\n"
                            "  { grep -v \"^$out = \" \"$MF_TOOL_STATE\" 2>/dev/null; echo \"$out = $file\"; } > "
                            "\"$MF_TOOL_STATE.new\"; mv \"$MF_TOOL_STATE.new\" \"$MF_TOOL_STATE\"; echo ok ;;\n"
                            "*) echo 'unknown request' ;;\nesac\n"));
    if (tool == "awww")
        QVERIFY(writeScript(bin.filePath("awww"),
                            "[ -f \"$MF_TOOL_STATE\" ] || printf 'HDMI-1: 1920x1080, scale: 1, currently displaying: "
                            "color: 000000\\nDP-2: 1920x1080, scale: 1, currently displaying: color: 000000\\n' > "
                            "\"$MF_TOOL_STATE\"\n"
                            "case \"$1\" in\nquery) cat \"$MF_TOOL_STATE\" ;;\n"
                            "img) echo \"awww $*\" >> \"$MF_TOOL_STATE.calls\"\n"
                            "  sed -i \"s|^$3: \\(.*\\)currently displaying: .*|$3: \\1currently displaying: image: "
                            "$7|\" \"$MF_TOOL_STATE\" ;;\nesac\n"));
    DesktopSession session = env("Hyprland", false);
    session.process.insert("PATH", bin.path() + ":/usr/bin:/bin");
    session.process.insert("MF_TOOL_STATE", state);
    if (tool.endsWith("dropping"))
        session.process.insert("MF_TOOL_DROPS", "1");
    const QString path = picture("tool.png", Qt::darkCyan);
    WallpaperSetter setter(session);
    const BackgroundResult r = setAndWait(setter, path, request);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(r.ok, error.isEmpty());
    QStringList made;
    QFile log(state + ".calls");
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.contains("listactive") && !line.contains("monitors") && !line.isEmpty())
                made << QString::fromUtf8(line).replace(path, "@");
    if (r.ok) {
        QCOMPARE(made, calls);
        QVERIFY(setter.shown().contains(path));
    }
}

void TestWallpaper::unsupportedChoices_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<BackgroundRequest>("request");
    QTest::addColumn<QString>("error");
    QTest::newRow("plasma span") << "KDE" << ask(BackgroundFit::Span) << "no \"Span\" fit";
    QTest::newRow("xfce lock screen") << "XFCE" << ask(BackgroundFit::Fill, BackgroundTarget::LockScreen)
                                      << "no lock screen";
    QTest::newRow("no such screen") << "XFCE" << ask(BackgroundFit::Fill, BackgroundTarget::Desktop, "VGA-9")
                                    << "no screen named VGA-9";
    QTest::newRow("mate, one screen of two")
        << "MATE" << ask(BackgroundFit::Fill, BackgroundTarget::Desktop, "DP-2") << "one background for all screens";
    QTest::newRow("unknown, no portal") << "Enlightenment" << ask(BackgroundFit::Fill)
                                        << "This desktop (Enlightenment) cannot";
}

// Choices a desktop cannot honour fail with a reason and change nothing.
void TestWallpaper::unsupportedChoices()
{
    QFETCH(QString, desktop);
    QFETCH(BackgroundRequest, request);
    QFETCH(QString, error);
    const QString before = tool({"gsettings", "get", "org.mate.background", "picture-filename"});
    // The bare bus keeps the portal out, so a choice that the desktop's own way refuses cannot be
    // taken over by another way.
    WallpaperSetter setter(env(desktop, false));
    const BackgroundResult r = setAndWait(setter, picture("refused.png", Qt::white), request);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(tool({"gsettings", "get", "org.mate.background", "picture-filename"}), before);
}

void TestWallpaper::commandLine_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("full");        // the bus with the real portal
    QTest::addColumn<QStringList>("args"); // @ is the picture, @svg one drawn as an SVG
    QTest::addColumn<QString>("options");  // picture-options read back after a success
    QTest::addColumn<QString>("error");    // a part of the one line on standard error
    for (const auto& [word, options] :
         {std::pair{"fill", "'zoom'"}, std::pair{"fit", "'scaled'"}, std::pair{"stretch", "'stretched'"},
          std::pair{"centre", "'centered'"}, std::pair{"tile", "'wallpaper'"}, std::pair{"span", "'spanned'"}})
        QTest::addRow("mate, %s", word) << "MATE" << true << QStringList{"--set-background", "@", "--fit", word}
                                        << options << "";
    QTest::newRow("gnome portal, center spelt so")
        << "GNOME" << true << QStringList{"--set-background", "@", "--fit", "center"} << "'centered'"
        << "";
    QTest::newRow("mate, an svg") << "MATE" << true << QStringList{"--set-background", "@svg"} << "'zoom'"
                                  << "";
    QTest::newRow("mate, a 10-bit heic") << "MATE" << true << QStringList{"--set-background", "@heic"} << "'centered'"
                                         << "";
    QTest::newRow("no such file") << "MATE" << true << QStringList{"--set-background", "/nowhere/x.png"} << ""
                                  << "/nowhere/x.png does not exist.";
    QTest::newRow("not a picture") << "MATE" << true << QStringList{"--set-background", "@text"} << ""
                                   << "was not set:";
    QTest::newRow("unknown fit") << "MATE" << true << QStringList{"--set-background", "@", "--fit", "zoomed"} << ""
                                 << "--fit takes fill, fit";
    QTest::newRow("no lock screen") << "MATE" << true << QStringList{"--set-background", "@", "--lock-screen"} << ""
                                    << "MATE has no lock screen picture";
    QTest::newRow("desktop with no way") << "Enlightenment" << false << QStringList{"--set-background", "@"} << ""
                                         << "cannot have its background set";
    QTest::newRow("no dark style") << "MATE" << true << QStringList{"--set-background", "@", "--style", "dark"} << ""
                                   << "MATE keeps no picture of its own for a dark style.";
    QTest::newRow("no workspaces") << "MATE" << true << QStringList{"--set-background", "@", "--this-workspace"} << ""
                                   << "MATE keeps no picture per workspace.";
    QTest::newRow("both lock options") << "MATE" << true
                                       << QStringList{"--set-background", "@", "--lock-screen", "--both"} << ""
                                       << "exclude each other";
}

// The real program, without a window: status 0 only with the desktop's
// setting read back; otherwise one line, status 1, and nothing changed
// (the setting as before, no copy left in the backgrounds folder).
void TestWallpaper::commandLine()
{
    QFETCH(QString, desktop);
    QFETCH(bool, full);
    QFETCH(QStringList, args);
    QFETCH(QString, options);
    QFETCH(QString, error);
    setPermission({"yes"});
    QDir().mkpath(home_.filePath("pics"));
    QDir(home_.filePath("data/backgrounds")).removeRecursively();
    const QString source = home_.filePath(QStringLiteral("pics/cli %1.png").arg(QTest::currentDataTag()));
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor(QRandomGenerator::global()->generate()));
    QVERIFY(image.save(source, "PNG"));
    QFile text(home_.filePath("pics/notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a picture\n");
    text.close();
    // The desktop is given a PNG of an SVG, drawn at the screen's size.
    QString copy = QFileInfo(source).fileName();
    for (QString& a : args) {
        if (a == "@svg") {
            a = home_.filePath(QStringLiteral("pics/cli %1.svg").arg(QTest::currentDataTag()));
            QFile svg(a);
            QVERIFY(svg.open(QIODevice::WriteOnly));
            svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                      "<rect width='40' height='30' fill='teal'/></svg>");
            copy = QFileInfo(a).completeBaseName() + ".png";
        } else if (a == "@heic") {
            // 10 bits a sample: heif-enc from a 16-bit PNG.
            QImage deep(120, 90, QImage::Format_RGBX64);
            deep.fill(QColor(200, 120, 40));
            const QString png = home_.filePath("pics/deep.png");
            QVERIFY(deep.save(png, "PNG"));
            a = home_.filePath(QStringLiteral("pics/cli %1.heic").arg(QTest::currentDataTag()));
            QProcess enc;
            enc.start("heif-enc", {"-b", "10", "-q", "95", "-o", a, png});
            QVERIFY2(enc.waitForFinished(30000) && enc.exitCode() == 0,
                     "heif-enc is missing: scripts/setup --test installs libheif-examples");
            copy = QFileInfo(a).completeBaseName() + ".png";
        }
        a = a == "@" ? source : a == "@text" ? text.fileName() : a;
    }
    tool({"gsettings", "set", "org.mate.background", "picture-filename", "/before.png"}, full);

    QProcess program;
    QProcessEnvironment e = sessionEnv(desktop);
    e.insert("DBUS_SESSION_BUS_ADDRESS", full ? full_ : bareAddress_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(e);
    program.start(QStringLiteral(MF_PROGRAM), args);
    QVERIFY(program.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    if (error.isEmpty()) {
        QVERIFY2(program.exitCode() == 0, qPrintable(said));
        const QString schema = desktop == "GNOME" ? "org.gnome.desktop.background" : "org.mate.background";
        QCOMPARE(tool({"gsettings", "get", schema, "picture-options"}, full), options);
        if (desktop == "MATE")
            QCOMPARE(tool({"gsettings", "get", schema, "picture-filename"}, full),
                     "'" + home_.filePath("data/backgrounds/" + copy) + "'");
        const QImage given(home_.filePath("data/backgrounds/" + copy), "PNG");
        QVERIFY(!given.isNull());
        if (args.first().endsWith(".svg") || args.value(1).endsWith(".svg")) {
            QVERIFY(given.width() > 40); // drawn larger than its own size
            QCOMPARE(given.pixel(given.width() / 2, given.height() / 2), qRgb(0, 128, 128));
        }
        if (args.value(1).endsWith(".heic")) {
            // Its colour, not the near black of 10-bit samples read as 16-bit ones.
            const QColor c = given.pixelColor(given.width() / 2, given.height() / 2);
            QVERIFY2(qAbs(c.red() - 200) <= 3 && qAbs(c.green() - 120) <= 3 && qAbs(c.blue() - 40) <= 3,
                     qPrintable(c.name()));
        }
        return;
    }
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(said.startsWith("marrowfen-browser: ") && said.contains(error), qPrintable(said));
    QCOMPARE(said.count('\n'), 1);
    QCOMPARE(tool({"gsettings", "get", "org.mate.background", "picture-filename"}, full), "'/before.png'");
    QCOMPARE(QDir(home_.filePath("data/backgrounds")).entryList(QDir::Files), QStringList());
}

// Returns -1 if the program has not ended after 60 s, and leaves *said as it was in that case. It
// starts the program from the test's own folder, where categories.ini is found, while
// commandLine() runs the built one. A path that is given replaces PATH altogether.
int TestWallpaper::program(const QStringList& args, QString* said, const QString& desktop, const QString& path)
{
    QProcess p;
    QProcessEnvironment e = sessionEnv(desktop);
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    if (!path.isEmpty())
        e.insert("PATH", path);
    p.setProcessEnvironment(e);
    p.start(program_, args);
    if (!p.waitForFinished(60000))
        return -1;
    if (said)
        *said = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
}

// Reads the rotation from the program's settings file, which lies in the private configuration
// folder. Without a stored rotation the result is an empty string, and the tests use that to see
// that nothing was set up or that it was removed.
QString TestWallpaper::rotationText()
{
    const QSettings ini(home_.filePath("config/Marrowfen Browser/Marrowfen Browser.ini"), QSettings::IniFormat);
    return ini.value("Settings/Rotation").toString();
}

// In order, skipping what cannot be shown, and back again.
void TestWallpaper::rotationOrder()
{
    RotationState s;
    s.folder = "/p/";
    s.refresh({"a.jpg", "b.jpg", "c.jpg", "damaged.jpg"});
    QCOMPARE(s.order, (QStringList{"a.jpg", "b.jpg", "c.jpg", "damaged.jpg"}));
    auto usable = [](const QString& name) { return name != "damaged.jpg"; };
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << s.step(true, usable);
    QCOMPARE(shown, (QStringList{"a.jpg", "b.jpg", "c.jpg", "a.jpg", "b.jpg"}));
    QCOMPARE(s.step(false, usable), "a.jpg");
    QCOMPARE(s.step(false, usable), "c.jpg"); // back past the first: the last
    // b.jpg is deleted, d.jpg added: the order is the folder's as listed
    // now, and the rotation goes on after the picture shown last.
    s.refresh({"a.jpg", "c.jpg", "d.jpg", "damaged.jpg"});
    QCOMPARE(s.order, (QStringList{"a.jpg", "c.jpg", "d.jpg", "damaged.jpg"}));
    QCOMPARE(s.step(true, usable), "d.jpg");
    // The picture shown last has gone: on from the one before it.
    s.refresh({"a.jpg", "c.jpg", "e.jpg"});
    QCOMPARE(s.step(true, usable), "e.jpg");
    QCOMPARE(s.step(true, [](const QString&) { return false; }), QString());
    // The state survives the settings file; the history keeps the last 50.
    for (int i = 0; i < 60; ++i)
        s.shown(QString::number(i));
    const std::optional<RotationState> back = RotationState::fromText(s.toText());
    QVERIFY(back);
    QCOMPARE(back->order, s.order);
    QCOMPARE(back->position, s.position);
    QCOMPARE(back->history.size(), 50);
    QCOMPARE(back->history.last(), "59");
    QVERIFY(!RotationState::fromText(""));
    QVERIFY(!RotationState::fromText("{\"minutes\": 5}"));
}

// Every picture once before any repeats, round after round, and a new
// round never starts with the picture the last one ended on.
void TestWallpaper::shuffleShowsEveryPictureOnce()
{
    QStringList all;
    for (int i = 0; i < 7; ++i)
        all << QStringLiteral("p%1.png").arg(i);
    // Fixed seeds make each shuffle the same from run to run, so a failure can be repeated.
    for (quint32 seed : {1u, 2u, 77u, 123456u}) {
        RotationState s;
        s.folder = "/p/";
        s.shuffle = true;
        s.seed = seed;
        s.refresh(all);
        QStringList previousRound;
        QString last;
        for (int round = 0; round < 6; ++round) {
            QStringList thisRound;
            for (int i = 0; i < all.size(); ++i) {
                thisRound << s.step(true, [](const QString&) { return true; });
                // step() only picks a picture; shown() records it in the history. The test does
                // both for each picture, as a change of the background does.
                s.shown(thisRound.last());
            }
            // Before the first round the last name is empty, so the check has nothing to compare
            // with until the second round.
            QVERIFY2(thisRound.first() != last, qPrintable(thisRound.join(' ')));
            // The names p0.png to p6.png were made in sorted order. A sorted round that equals the
            // list therefore has each picture once and none twice.
            QStringList sorted = thisRound;
            sorted.sort();
            QCOMPARE(sorted, all);
            if (round > 0)
                QVERIFY(thisRound != previousRound || seed == 0);
            previousRound = thisRound;
            last = thisRound.last();
        }
    }
}

// The timer's files as systemd reads them (systemd-analyze verify) and the
// autostart entry as desktop-file-validate does, for a program whose path
// has a space, a percent sign, a dollar, a quote and a line break; the
// entry launched by GIO runs that program and nothing a line of its path
// says; a path neither can name starts no rotation.
void TestWallpaper::rotationFiles()
{
    QTemporaryDir dir;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_RUNTIME_DIR", dir.path());
    const QString timer = dir.filePath(RotationSchedule::kUnit + ".timer");
    // A path systemd runs as it is, and one with a quote, which it runs through env.
    for (const QString& folder : {QStringLiteral("odd 100% $HOME"), QStringLiteral("it's \"x\""),
                                  QStringLiteral("new\nExec=touch injected\ttab")}) {
        QVERIFY(QDir().mkpath(dir.filePath(folder)));
        const QString program = dir.filePath(folder + "/marrowfen-browser");
        QVERIFY(QFile::link(QStringLiteral(MF_PROGRAM), program));
        const QString service = dir.filePath(RotationSchedule::kUnit + ".service");
        const QString entry = dir.filePath(RotationSchedule::kUnit + ".desktop");
        for (const auto& [path, text] : {std::pair{service, RotationSchedule::serviceUnit(program)},
                                         std::pair{timer, RotationSchedule::timerUnit(90)},
                                         std::pair{entry, RotationSchedule::autostartEntry(program)}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        QProcess verify;
        verify.setProcessEnvironment(e);
        verify.start("systemd-analyze", {"--user", "verify", timer, service});
        QVERIFY2(verify.waitForStarted(5000), "systemd-analyze is missing: scripts/setup --test installs systemd");
        QVERIFY(verify.waitForFinished(30000));
        QVERIFY2(verify.exitCode() == 0, verify.readAllStandardError().constData());
        QProcess validate;
        validate.start("desktop-file-validate", {entry});
        QVERIFY(validate.waitForFinished(10000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }
    // GIO runs what the entry names: a stand-in program at a path whose
    // second line reads as a command.
    const QString folder = dir.filePath(QStringLiteral("x\nExec=touch injected"));
    QVERIFY(QDir().mkpath(folder));
    const QString standIn = folder + QStringLiteral("/marrowfen-browser");
    {
        QFile f(standIn);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s %s' \"$0\" \"$1\" > launched\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString entry = dir.filePath(RotationSchedule::kUnit + ".desktop");
    {
        QFile f(entry);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(RotationSchedule::autostartEntry(standIn).toUtf8());
    }
    QProcess gio;
    gio.setWorkingDirectory(dir.path());
    gio.start("gio", {"launch", entry});
    QVERIFY(gio.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath("launched")).size() > 0, 10000);
    QFile launched(dir.filePath("launched"));
    QVERIFY(launched.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(launched.readAll()), standIn + " --rotate-backgrounds");
    QVERIFY(QDir(dir.path()).entryList({"injected*"}).isEmpty());
    // Neither format escapes a bell or a byte that is not UTF-8.
    QVERIFY(RotationSchedule::unwritableProgram(dir.filePath("new\nline/marrowfen-browser")).isEmpty());
    QVERIFY(!RotationSchedule::unwritableProgram(dir.filePath("bell\a/marrowfen-browser")).isEmpty());
    QVERIFY(!RotationSchedule::unwritableProgram(pathFromNative("/opt/caf\xe9/marrowfen-browser")).isEmpty());

    // What each runs: the service one change, the entry the windowless loop.
    QVERIFY(RotationSchedule::serviceUnit("/opt/mb/marrowfen-browser")
                .contains("\nExecStart=\"/opt/mb/marrowfen-browser\" --next-background\n"));
    QVERIFY(RotationSchedule::autostartEntry("/opt/mb/marrowfen-browser")
                .contains("\nExec=\"/opt/mb/marrowfen-browser\" --rotate-backgrounds\n"));
    QVERIFY(RotationSchedule::timerUnit(90).contains("OnUnitActiveSec=90min\n"));
    QCOMPARE(RotationSchedule::systemdWord("/a b/%h$x"), QString("\"/a b/%%h$$x\""));
    QCOMPARE(RotationSchedule::systemdWord("/a b/%h$x", true), QString("\"/a b/%%h$x\""));
    // Desktop entries: quoting escapes, then the string escapes double each backslash.
    QCOMPARE(RotationSchedule::desktopEntryWord("/a\"b%"), QString("\"/a\\\\\"b%%\""));
}

// The real program with MATE's schemas, a category named as in
// categories.ini: --rotate sets its first picture and (no user manager
// here) writes the autostart entry and starts the loop; --next-background
// skips a deleted and a damaged picture; --previous-background goes back;
// --stop-rotating ends the loop and removes the entry.
void TestWallpaper::rotationFromTheCommandLine()
{
    const QString folder = home_.filePath("rotation/");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(QRandomGenerator::global()->generate()));
        QVERIFY(image.save(folder + name, "PNG"));
    }
    QFile damaged(folder + "b.png");
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file begins with the eight bytes of a PNG signature, so a look at its start takes it for
    // a picture. Only decoding it shows that it is damaged.
    damaged.write("\x89PNG\r\n\x1a\nbroken");
    damaged.close();
    const QString notes = home_.filePath("notes/");
    QVERIFY(QDir().mkpath(notes));
    QFile text(notes + "read me.txt");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    QFile categories(QFileInfo(program_).dir().filePath("categories.ini"));
    QVERIFY(categories.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file alternates between a line with a category's name and a line with its folder, with
    // Windows line ends. "Sea & Sky" must be given on the command line exactly as it stands here;
    // "Sea and Sky" is refused below.
    categories.write(("Sea & Sky\r\n" + folder.toUtf8() + "\r\nNotes\r\n" + notes.toUtf8() + "\r\n"));
    categories.close();
    const QString backgrounds = home_.filePath("data/backgrounds/");
    auto shown = [&] { return tool({"gsettings", "get", "org.mate.background", "picture-filename"}); };
    auto is = [&](const char* name) { return "'" + backgrounds + name + "'"; };
    const QString before = shown();

    QString said;
    // 4 is one below the smallest interval. The three refused calls must store no rotation and
    // leave the background alone, which is checked after the last of them.
    QCOMPARE(program({"--rotate", "Sea & Sky", "--every", "4"}, &said), 1);
    QVERIFY2(said.contains("from 5 to 1440") && said.count('\n') == 1, qPrintable(said));
    QCOMPARE(program({"--rotate", "Notes", "--every", "5"}, &said), 1);
    QVERIFY2(said.contains("has no pictures") && said.count('\n') == 1, qPrintable(said));
    QCOMPARE(program({"--rotate", "Sea and Sky", "--every", "5"}, &said), 1);
    QVERIFY2(said.startsWith("marrowfen-browser: there is no category named \"Sea and Sky\" in ") &&
                 said.count('\n') == 1,
             qPrintable(said));
    QCOMPARE(rotationText(), QString());
    QCOMPARE(shown(), before);

    QCOMPARE(program({"--rotate", "Sea & Sky", "--every", "5", "--fit", "tile"}, &said), 0);
    QCOMPARE(shown(), is("a.png"));
    QCOMPARE(tool({"gsettings", "get", "org.mate.background", "picture-options"}), "'wallpaper'");
    const QString entry = home_.filePath("config/autostart/marrowfen-browser-background.desktop");
    QVERIFY(QFile::exists(entry));
    QVERIFY(!rotationText().isEmpty());
    // The order still lists c.png when its file goes. The steps that follow run a, then past b and
    // c to d, then round to a, and back again to d.
    QVERIFY(QFile::remove(folder + "c.png")); // deleted while rotating
    QCOMPARE(program({"--next-background"}, &said), 0);
    QCOMPARE(shown(), is("d.png")); // b is damaged, c is gone
    QCOMPARE(program({"--next-background"}, &said), 0);
    QCOMPARE(shown(), is("a.png"));
    QCOMPARE(program({"--previous-background"}, &said), 0);
    QCOMPARE(shown(), is("d.png"));

    // The loop the autostart entry runs is there, and ends with the rotation.
    // (Found by their environment: this test's home.)
    QStringList loops;
    // Looks through the processes for the loop's option. Entries of /proc that are not processes
    // have no cmdline to open and are passed over.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline"), environ("/proc/" + pid + "/environ");
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("--rotate-backgrounds"))
            continue;
        // The entries in environ end with a zero byte. Searching with that byte at the end matches
        // this home exactly and not another whose path only begins the same way, so the loop of
        // another run is left out.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains("HOME=" + home_.path().toUtf8() + '\0'))
            loops << pid;
    }
    QVERIFY(!loops.isEmpty());
    QCOMPARE(program({"--stop-rotating"}, &said), 0);
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(rotationText(), QString());
    // The loop ends by itself some time after --stop-rotating has returned, so its going is waited
    // for and not expected at once.
    for (const QString& pid : loops)
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + pid), 10000);
    QCOMPARE(program({"--next-background"}, &said), 1);
    QVERIFY2(said.contains("no rotating background is set up"), qPrintable(said));
    // Stopping ends the changes but leaves the last picture on the desktop, and the refused step
    // does not change it either.
    QCOMPARE(shown(), is("d.png"));
}

// With a user manager, a systemd timer, with the real systemd --user and
// systemctl --user. The manager starts only where the system looks booted
// with systemd (/run/systemd/system), which this sandbox is not: it runs in
// a mount namespace of its own with that folder on a tmpfs, and keeps the
// test's session (display, bus, desktop) for the units it runs.
void TestWallpaper::rotationWithUserManager()
{
    const QString manager = QFile::exists("/lib/systemd/systemd") ? "/lib/systemd/systemd" : "/usr/lib/systemd/systemd";
    if (!QFile::exists(manager) || QStandardPaths::findExecutable("unshare").isEmpty())
        QSKIP("systemd or unshare is missing: scripts/setup --test installs systemd");
    if (geteuid() != 0)
        QSKIP("a user manager here needs a mount namespace of its own, which only root may make");
    const QString runtime = home_.filePath("user-manager");
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment e = sessionEnv("MATE");
    // systemctl finds its manager through this folder. A folder apart from the shared "run" one
    // keeps the manager and its sockets out of the other tests, and the same environment has to go
    // to the manager, systemctl and the program.
    e.insert("XDG_RUNTIME_DIR", runtime);
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    QProcess user;
    user.setProcessEnvironment(e);
    user.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the tmpfs over /run/systemd inside the new namespace, so the
    // machine's own folder is not covered. The exec makes the shell become the manager, so that
    // terminate() reaches the manager itself.
    user.start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                           "mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && exec " + manager +
                               " --user --default-standard-error=inherit"});
    // The checks and skips below can leave the function at many points, and the manager must not
    // outlive it at any of them.
    auto stopManager = qScopeGuard([&] {
        user.terminate();
        if (!user.waitForFinished(10000))
            user.kill();
    });
    auto systemctl = [&](const QStringList& args, int* status = nullptr) {
        QProcess p;
        p.setProcessEnvironment(e);
        p.start("systemctl", QStringList{"--user"} + args);
        p.waitForFinished(20000);
        if (status)
            *status = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    QVERIFY(user.waitForStarted(5000));
    // Starts as a failure, so that a manager that ends before it was asked even once leads to the
    // skip.
    int status = 1;
    QElapsedTimer clock;
    clock.start();
    // The comma runs systemctl for its exit status and then tests that status. Waiting 100 ms for
    // the manager to finish serves as the pause between two tries and ends early if the manager
    // dies.
    while (clock.elapsed() < 15000 && user.state() == QProcess::Running &&
           (systemctl({"show-environment"}, &status), status != 0))
        user.waitForFinished(100);
    if (status != 0)
        QSKIP(qPrintable("systemd --user did not start here: " + QString::fromLocal8Bit(user.readAll())));
    // Its start gives the units a bus of its own (dbus.socket sets the
    // address when it listens); once started, the session hands it the
    // test's bus, as desktops hand theirs when they start.
    auto started = [&] {
        const QString state = systemctl({"show", "-p", "SystemState", "--value"});
        // "degraded" means that the start is complete but some unit failed, which can happen in a
        // sandbox and does not matter to the timer.
        return state == "running" || state == "degraded";
    };
    QTRY_VERIFY_WITH_TIMEOUT(started(), 15000);
    systemctl({"set-environment", "DBUS_SESSION_BUS_ADDRESS=" + full_}, &status);
    QCOMPARE(status, 0);
    QVERIFY(systemctl({"show-environment"}).split('\n').contains("DBUS_SESSION_BUS_ADDRESS=" + full_));

    const QString folder = home_.filePath("rotation2/");
    QVERIFY(QDir().mkpath(folder));
    for (const auto& [name, colour] : {std::pair{"one.png", Qt::darkCyan}, std::pair{"two.png", Qt::darkYellow}}) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(folder + name, "PNG"));
    }
    auto runProgram = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(MF_PROGRAM), args);
        p.waitForFinished(60000);
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        // Success gives an empty string and failure the program's own words with its status, so
        // comparing with QString() prints the reason when it fails.
        return p.exitCode() == 0 ? QString() : said + "(exit status " + QString::number(p.exitCode()) + ')';
    };
    auto shown = [&] { return tool({"gsettings", "get", "org.mate.background", "picture-filename"}); };
    const QString timerUnit = "marrowfen-browser-background.timer";
    QCOMPARE(runProgram({"--rotate", folder, "--every", "30", "--shuffle"}), QString());
    const QString units = home_.filePath("config/systemd/user/marrowfen-browser-background.");
    QVERIFY(QFile::exists(units + "service"));
    QVERIFY(!QFile::exists(home_.filePath("config/autostart/marrowfen-browser-background.desktop")));
    QCOMPARE(systemctl({"is-enabled", timerUnit}), "enabled");
    QCOMPARE(systemctl({"is-active", timerUnit}), "active");
    const QString timers = systemctl({"show", "-p", "TimersMonotonic", "--value", timerUnit});
    // Two times are needed: one counts from the moment the timer is switched on and gives the
    // first change, the other from each run of the service and gives the next ones.
    QVERIFY2(timers.contains("OnActiveUSec=30min") && timers.contains("OnUnitActiveUSec=30min"), qPrintable(timers));
    // What the timer starts changes the background: of two pictures shuffled, the other one.
    const QString first = shown();
    QVERIFY2(first.contains("one.png") || first.contains("two.png"), qPrintable(first));
    // Starts the service directly, as the timer would, instead of waiting 30 minutes.
    systemctl({"start", "marrowfen-browser-background.service"}, &status);
    QVERIFY2(status == 0, qPrintable(systemctl({"status", "marrowfen-browser-background.service"}) + '\n' +
                                     QString::fromLocal8Bit(user.readAll())));
    QCOMPARE(systemctl({"show", "-p", "Result", "--value", "marrowfen-browser-background.service"}), "success");
    // A shuffle shows each picture once before it repeats any, so with two pictures the next has
    // to be the other. That makes the expected name certain in spite of the chance in the order.
    QCOMPARE(shown(), QString(first).replace(first.contains("one.png") ? "one.png" : "two.png",
                                             first.contains("one.png") ? "two.png" : "one.png"));

    QCOMPARE(runProgram({"--stop-rotating"}), QString());
    QVERIFY(!QFile::exists(units + "service") && !QFile::exists(units + "timer"));
    QCOMPARE(systemctl({"is-active", timerUnit}), "inactive");
    // The unit's file is gone, so only the status is checked: it is 0 for an enabled unit and
    // something else here.
    systemctl({"is-enabled", timerUnit}, &status);
    QVERIFY(status != 0);
}

// A change waits while another holds the lock, and two changes at once
// both count: the position moves by two.
void TestWallpaper::rotationChangesOneAtATime()
{
    const QString folder = home_.filePath("rotation3/");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 6; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(i * 40, 0, 0));
        QVERIFY(image.save(folder + QStringLiteral("p%1.png").arg(i), "PNG"));
    }
    QTemporaryDir bin; // no systemctl: the autostart way
    QString said;
    QCOMPARE(program({"--rotate", folder, "--every", "5"}, &said), 0);
    QCOMPARE(RotationState::fromText(rotationText())->position, 0);

    QLockFile held(home_.filePath("run/marrowfen-browser-background.lock"));
    QVERIFY(held.tryLock(0));
    QProcess waiting;
    QProcessEnvironment e = sessionEnv("MATE");
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    waiting.setProcessEnvironment(e);
    waiting.start(QStringLiteral(MF_PROGRAM), {"--next-background"});
    QVERIFY(!waiting.waitForFinished(1500)); // still waiting for the lock
    QCOMPARE(RotationState::fromText(rotationText())->position, 0);
    held.unlock();
    QVERIFY(waiting.waitForFinished(30000));
    QCOMPARE(waiting.exitCode(), 0);
    QCOMPARE(RotationState::fromText(rotationText())->position, 1);

    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(e);
        p->start(QStringLiteral(MF_PROGRAM), {"--next-background"});
    }
    QVERIFY(first.waitForFinished(30000) && second.waitForFinished(30000));
    QCOMPARE(first.exitCode() + second.exitCode(), 0);
    const std::optional<RotationState> after = RotationState::fromText(rotationText());
    QCOMPARE(after->position, 3);
    QCOMPARE(after->history.mid(after->history.size() - 2), (QStringList{"p2.png", "p3.png"}));

    // A lock that cannot be made at all is said as such, not as a change
    // still running, and nothing changes.
    QFile notAFolder(home_.filePath("not-a-folder"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    QProcess unlockable;
    QProcessEnvironment noRuntime = e;
    noRuntime.insert("XDG_RUNTIME_DIR", notAFolder.fileName() + "/run");
    unlockable.setProcessEnvironment(noRuntime);
    unlockable.start(QStringLiteral(MF_PROGRAM), {"--next-background"});
    QVERIFY(unlockable.waitForFinished(30000));
    QCOMPARE(unlockable.exitCode(), 1);
    const QString told = QString::fromLocal8Bit(unlockable.readAllStandardError());
    QVERIFY2(told.contains("lock file") && told.contains("cannot be made"), qPrintable(told));
    QCOMPARE(RotationState::fromText(rotationText())->position, 3);
    QCOMPARE(program({"--stop-rotating"}, &said), 0);
}

// Two --set-background started at once, twenty times, on XFCE's real
// xfconfd: the second waits for the first, both end with status 0, and
// XFCE shows one run's picture with that run's fit, never one's picture
// with the other's fit.
void TestWallpaper::changesAtOnceTakeTurns()
{
    const QString prefix = "/backdrop/screen0/monitorHDMI-1/workspace0/";
    auto query = [&](const QStringList& args) {
        return tool(QStringList{"xfconf-query", "-c", "xfce4-desktop"} + args);
    };
    query({"-p", "/backdrop", "-r", "-R"});
    query({"-p", prefix + "last-image", "-n", "-t", "string", "-s", "/old.png"});
    QDir().mkpath(home_.filePath("pics"));
    struct Run {
        QString source, fit, style;
    };
    const Run runs[] = {{home_.filePath("pics/turn red.png"), "tile", "2"},
                        {home_.filePath("pics/turn green.png"), "centre", "1"}};
    for (const Run& run : runs) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(run.fit == "tile" ? Qt::red : Qt::green);
        QVERIFY(image.save(run.source, "PNG"));
    }
    QProcessEnvironment e = sessionEnv("XFCE");
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    for (int trial = 0; trial < 20; ++trial) {
        QProcess first, second;
        QProcess* both[] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            both[i]->setProcessEnvironment(e);
            both[i]->start(QStringLiteral(MF_PROGRAM), {"--set-background", runs[i].source, "--fit", runs[i].fit});
        }
        for (QProcess* p : both) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitCode() == 0, qPrintable(QStringLiteral("trial %1: ").arg(trial) +
                                                    QString::fromLocal8Bit(p->readAllStandardError())));
        }
        const QString shown = QFileInfo(query({"-p", prefix + "last-image"})).fileName();
        const QString style = query({"-p", prefix + "image-style"});
        QVERIFY2((shown == "turn red.png" && style == "2") || (shown == "turn green.png" && style == "1"),
                 qPrintable(QStringLiteral("trial %1: %2 with style %3").arg(trial).arg(shown, style)));
    }
}

namespace {

// The root window's pixels as the X server shows them, and the pixmaps its
// _XROOTPMAP_ID and ESETROOT_PMAP_ID name.
struct RootWindow {
    QImage shown;
    quint32 xroot = 0, esetroot = 0;
    bool oldPixmapGone = false;
};

RootWindow readRoot(const QString& display, quint32 oldPixmap = 0)
{
    RootWindow root;
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    auto closer = qScopeGuard([c] { xcb_disconnect(c); });
    if (xcb_connection_has_error(c))
        return root;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (const auto& [name, into] :
         {std::pair{"_XROOTPMAP_ID", &root.xroot}, std::pair{"ESETROOT_PMAP_ID", &root.esetroot}}) {
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(qstrlen(name)), name), nullptr);
        if (!a)
            continue;
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, screen->root, a->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        if (p && xcb_get_property_value_length(p) == 4)
            *into = *static_cast<quint32*>(xcb_get_property_value(p));
        free(p);
        free(a);
    }
    const uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, w, h, ~0u), nullptr);
    if (image && xcb_get_image_data_length(image) == int(w) * h * 4)
        root.shown = QImage(xcb_get_image_data(image), w, h, QImage::Format_RGB32).copy();
    free(image);
    if (oldPixmap) {
        xcb_generic_error_t* error = nullptr;
        free(xcb_get_geometry_reply(c, xcb_get_geometry(c, oldPixmap), &error));
        root.oldPixmapGone = error != nullptr;
        free(error);
    }
    return root;
}

} // namespace

void TestWallpaper::rootWindow_data()
{
    // A 200 x 100 picture, blue in its left quarter, red elsewhere, on the
    // 1280 x 800 screen: points and the colour each must show.
    using Points = QList<std::pair<QPoint, QRgb>>;
    const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
    QTest::addColumn<QString>("fit");
    QTest::addColumn<Points>("points");
    // 8 times, 1600 wide from x = -160: blue up to x = 240, no bars.
    const Points fill{{{100, 400}, blue}, {{400, 400}, red}, {{640, 5}, red}, {{1275, 795}, red}};
    QTest::newRow("fill") << "fill" << fill;
    QTest::newRow("span (one screen: fill)") << "span" << fill;
    // 6.4 times, 1280 x 640 from y = 80: bars above and below.
    QTest::newRow("fit") << "fit"
                         << Points{{{640, 40}, black}, {{300, 400}, blue}, {{640, 400}, red}, {{640, 760}, black}};
    QTest::newRow("stretch") << "stretch" << Points{{{300, 40}, blue}, {{340, 400}, red}, {{640, 795}, red}};
    // At its own size from (540, 350).
    QTest::newRow("centre") << "centre"
                            << Points{{{560, 400}, blue}, {{700, 400}, red}, {{100, 100}, black}, {{745, 455}, black}};
    // From the top left corner: the second tile's band at x = 200.
    QTest::newRow("tile") << "tile"
                          << Points{{{10, 10}, blue}, {{100, 10}, red}, {{210, 110}, blue}, {{1270, 790}, red}};
}

// A plain X window manager (i3): the real program draws the root window of
// the real X server, read back by its pixels; both properties name the
// pixmap shown, and the one it replaced is freed.
void TestWallpaper::rootWindow()
{
    const QString shared = display_;
    display_ = useOwnDisplay();
    QVERIFY(!display_.isEmpty());
    auto back = qScopeGuard([&] { display_ = shared; });
    QFETCH(QString, fit);
    using Points = QList<std::pair<QPoint, QRgb>>;
    QFETCH(Points, points);
    QDir().mkpath(home_.filePath("pics"));
    const QString source = home_.filePath("pics/band.png");
    QImage band(200, 100, QImage::Format_RGB32);
    band.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            band.setPixel(x, y, qRgb(0, 0, 255));
    QVERIFY(band.save(source, "PNG"));
    const RootWindow before = readRoot(display_);
    QString said;
    QVERIFY2(program({"--set-background", source, "--fit", fit}, &said, "i3") == 0, qPrintable(said));
    const RootWindow after = readRoot(display_, before.xroot);
    QVERIFY(after.xroot != 0 && after.xroot == after.esetroot && after.xroot != before.xroot);
    if (before.xroot != 0)
        QVERIFY(after.oldPixmapGone);
    QCOMPARE(after.shown.size(), QSize(1280, 800));
    for (const auto& [point, colour] : points)
        QVERIFY2(
            after.shown.pixel(point) == colour,
            qPrintable(
                QStringLiteral("(%1, %2) is %3").arg(point.x()).arg(point.y()).arg(after.shown.pixel(point), 0, 16)));
}

// The restore script, run by the session at its start, draws the last
// background again on a root window some other program changed.
void TestWallpaper::rootWindowRestored()
{
    const QString shared = display_;
    display_ = useOwnDisplay();
    QVERIFY(!display_.isEmpty());
    auto back = qScopeGuard([&] { display_ = shared; });
    const RootWindow set = readRoot(display_);
    QVERIFY(!set.shown.isNull());
    QProcess other;
    QProcessEnvironment e = sessionEnv("i3");
    e.insert("DBUS_SESSION_BUS_ADDRESS", full_);
    e.insert("QT_QPA_PLATFORM", "xcb");
    other.setProcessEnvironment(e);
    other.start("xsetroot", {"-solid", "white"});
    QVERIFY2(other.waitForFinished(10000) && other.exitCode() == 0, "scripts/setup --test installs x11-xserver-utils");
    QCOMPARE(readRoot(display_).shown.pixel(10, 10), qRgb(255, 255, 255));
    const QString script = home_.filePath(".marrowfen-browser-bg");
    QFile text(script);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QVERIFY(text.readAll().contains(" --restore-background\n"));
    QVERIFY(QFileInfo(script).isExecutable());
    QProcess restore;
    restore.setProcessEnvironment(e);
    restore.start(script);
    QVERIFY(restore.waitForFinished(30000));
    QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());
    QCOMPARE(readRoot(display_).shown, set.shown);
}

// The program's list of its copies: a copy still named stays, the rest go
// beyond the newest few, and a file the program did not make is never
// touched, nor one a damaged list names outside the folder.
void TestWallpaper::copiesKeptWhileNamed()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QVERIFY(QDir().mkpath(folder + "elsewhere"));
    auto make = [&](const QString& name) {
        QFile f(folder + name);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    BackgroundCopies copies(folder);
    QStringList made;
    for (int i = 0; i < 9; ++i) {
        made << folder + QStringLiteral("c%1.png").arg(i);
        QVERIFY(make(made.last().mid(folder.size())));
        copies.use(made.last(), true);
    }
    QVERIFY(make("mine.png") && make("elsewhere/x.png"));
    copies.use(folder + "mine.png", false); // an identical picture that was there: not the program's
    copies.use(made[0], false);             // used again: the newest
    QFile list(folder + BackgroundCopies::kListName);
    QVERIFY(list.open(QIODevice::Append));
    list.write("../" + QFileInfo(dir.path()).fileName().toUtf8() + "/elsewhere/x.png\nelsewhere/x.png\n");
    list.close();

    // c1 is named; the newest five others (c5..c8, c0) are the history.
    const QStringList removed = copies.prune({made[1]});
    QCOMPARE(removed, (QStringList{made[4], made[3], made[2]}));
    QCOMPARE(copies.own(), (QStringList{"c1.png", "c5.png", "c6.png", "c7.png", "c8.png", "c0.png"}));
    QVERIFY(QFile::exists(folder + "mine.png") && QFile::exists(folder + "elsewhere/x.png"));

    copies.discard(made[8], {QString(made[8]).replace(folder, folder + "./")}); // a desktop names it
    QVERIFY(QFile::exists(made[8]));
    copies.discard(made[7], {made[8]});
    QVERIFY(!QFile::exists(made[7]));
    QVERIFY(!copies.own().contains("c7.png"));
}

// One picture edited and set fifty times on MATE: the backgrounds folder
// keeps the copy MATE shows and a short history, no more, and a picture
// someone else put there stays.
void TestWallpaper::backgroundsFolderStaysSmall()
{
    const QString folder = home_.filePath("data/backgrounds/");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QFile mine(folder + "mine.jpg");
    QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write(QByteArray(1000, 'm')) == 1000);
    mine.close();
    QDir().mkpath(home_.filePath("pics"));
    const QString source = home_.filePath("pics/edited.png");
    qint64 largest = 0;
    QString said;
    for (int i = 0; i < 50; ++i) {
        QImage image(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate());
        QVERIFY(image.save(source, "PNG"));
        largest = qMax(largest, QFileInfo(source).size());
        QVERIFY2(program({"--set-background", source, "--fit", "fill"}, &said) == 0, qPrintable(said));
    }
    qint64 size = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files)
        size += f.size();
    const QString printed = tool({"gsettings", "get", "org.mate.background", "picture-filename"});
    const QString shown = printed.mid(1, printed.size() - 2);
    QVERIFY2(shown.startsWith(folder) && QFile::exists(shown), qPrintable(printed));
    QVERIFY(QFile::exists(folder + "mine.jpg"));
    // The copy shown, the history, someone else's picture and the list.
    QVERIFY2(files.size() <= 1 + BackgroundCopies::kHistory + 2, qPrintable(QString::number(files.size())));
    QVERIFY2(size <= (1 + BackgroundCopies::kHistory) * largest + 1000 + 4096,
             qPrintable(QStringLiteral("%1 bytes in %2 files").arg(size).arg(files.size())));
}

// The test itself runs without a GUI application, as its X server is only started in
// initTestCase(). QImage can paint and save without one; the programs it starts get the display
// through their environment.
QTEST_GUILESS_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
