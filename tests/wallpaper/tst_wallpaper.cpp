// Setting the desktop's background, on a private session bus of the test's
// own: a portal of ours that records the call, a Plasma shell that records its
// script, and gsettings / xfconf-query stand-ins first on PATH.
#include "ui/WallpaperSetter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace mf;

namespace {

const char kPortal[] = "org.freedesktop.portal.Desktop";

} // namespace

class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Wallpaper")
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    uint answer = 0;
    QStringList uris;
    QVariantMap options;

public slots:
    QDBusObjectPath SetWallpaperURI(const QString&, const QString& uri, const QVariantMap& opts,
                                    const QDBusMessage& message)
    {
        uris << uri;
        options = opts;
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString path =
            "/org/freedesktop/portal/desktop/request/" + sender + '/' + opts.value("handle_token").toString();
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            response << answer << QVariantMap();
            bus_.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

class FakePlasma : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    QStringList scripts;
public slots:
    void evaluateScript(const QString& script) { scripts << script; }
};

// An object on the portal's name that has no wallpaper part.
class Bare : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public slots:
    void Read() {}
};

class TestWallpaper : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void portalSetsIt_data();
    void portalSetsIt();
    void desktopsWithoutPortal_data();
    void desktopsWithoutPortal();
    void quoteInTheNameIsEscaped_data();
    void quoteInTheNameIsEscaped();
    void nothingIsHalfSet_data();
    void nothingIsHalfSet();
    void plasmaScriptKeepsTheUriQuoted();

private:
    WallpaperSetter setter(const QString& desktop);
    QStringList calls();
    void writeTool(const QString& name, const QString& body);

    QProcess daemon_;
    QString address_;
    QTemporaryDir bin_;
    QStringList provided_; // names the portal connection holds now
};

void TestWallpaper::initTestCase()
{
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(daemon_.waitForStarted(5000), "dbus-daemon is missing: scripts/setup installs it");
    QVERIFY(daemon_.waitForReadyRead(5000));
    address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
    // The stand-ins log each call as one line of tab-separated arguments.
    writeTool("gsettings", "if [ \"$1\" = get ]; then echo \"'old-$3'\"; fi\n"
                           "[ \"$3\" = \"$MF_FAIL_KEY\" ] && [ \"$1\" = set ] && { echo no >&2; exit 1; }\n"
                           "exit 0");
    writeTool("xfconf-query", "case \"$*\" in *-l*) printf '/backdrop/screen0/monitorHDMI-1/workspace0/last-image\\n"
                              "/backdrop/screen0/monitorHDMI-1/workspace1/last-image\\n"
                              "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\\n';;\n"
                              "*-s*) [ \"$4\" = \"$MF_FAIL_KEY\" ] && exit 1;;\n"
                              "*) echo old;; esac\nexit 0");
}

void TestWallpaper::cleanupTestCase()
{
    daemon_.kill();
    daemon_.waitForFinished(2000);
}

void TestWallpaper::writeTool(const QString& name, const QString& body)
{
    QFile f(bin_.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n(printf '%s' \"" + name + "\"; for a in \"$@\"; do printf '\\t%s' \"$a\"; done; echo) >> \"" +
             bin_.filePath("calls.log") + "\"\n" + body + "\n")
                .toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestWallpaper::init()
{
    QFile::remove(bin_.filePath("calls.log"));
    QDBusConnection portal = QDBusConnection::connectToBus(address_, QStringLiteral("portal"));
    for (const QString& name : std::as_const(provided_))
        portal.unregisterService(name);
    provided_.clear();
    portal.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    portal.unregisterObject(QStringLiteral("/PlasmaShell"));
}

WallpaperSetter TestWallpaper::setter(const QString& desktop)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), bin_.path() + ":/usr/bin:/bin");
    env.insert(QStringLiteral("MF_FAIL_KEY"), QString::fromLocal8Bit(qgetenv("MF_FAIL_KEY")));
    return WallpaperSetter({desktop, QDBusConnection::connectToBus(address_, QStringLiteral("client")), env, 5000});
}

QStringList TestWallpaper::calls()
{
    QFile f(bin_.filePath("calls.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestWallpaper::portalSetsIt_data()
{
    QTest::addColumn<uint>("answer");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("error");
    QTest::newRow("set") << 0u << true << "";
    QTest::newRow("cancelled") << 1u << false << "cancelled";
    QTest::newRow("failed") << 2u << false << "could not";
}

// A portal that answers decides, whatever the desktop; nothing else is run.
void TestWallpaper::portalSetsIt()
{
    QFETCH(uint, answer);
    QFETCH(bool, set);
    QFETCH(QString, error);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("portal"));
    FakePortal portal(bus);
    portal.answer = answer;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kPortal));
    provided_ << kPortal;
    QString why;
    QCOMPARE(setter(QStringLiteral("GNOME")).set(QStringLiteral("/home/u/.local/share/backgrounds/50 off.jpg"), &why),
             set);
    QVERIFY2(why.contains(error), qPrintable(why));
    QCOMPARE(portal.uris, QStringList{"file:///home/u/.local/share/backgrounds/50%20off.jpg"});
    QCOMPARE(portal.options.value("set-on").toString(), QStringLiteral("background"));
    QVERIFY(calls().isEmpty());
}

void TestWallpaper::desktopsWithoutPortal_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("bareportal");
    QTest::addColumn<QStringList>("expected"); // the calls, or the Plasma script's URI
    const QString uri = "'file:///w/sky%20blue.jpg'";
    const QStringList gnome{"gsettings\tget\torg.gnome.desktop.background\tpicture-uri",
                            "gsettings\tget\torg.gnome.desktop.background\tpicture-uri-dark",
                            "gsettings\tset\torg.gnome.desktop.background\tpicture-uri\t" + uri,
                            "gsettings\tset\torg.gnome.desktop.background\tpicture-uri-dark\t" + uri};
    QTest::newRow("gnome") << "GNOME" << false << gnome;
    QTest::newRow("ubuntu") << "ubuntu:GNOME" << false << gnome;
    QTest::newRow("budgie") << "Budgie:GNOME" << false << gnome;
    QTest::newRow("portal without wallpaper") << "GNOME" << true << gnome;
    QTest::newRow("unity") << "Unity" << false << gnome;
    QTest::newRow("cinnamon") << "X-Cinnamon" << false
                              << QStringList{"gsettings\tget\torg.cinnamon.desktop.background\tpicture-uri",
                                             "gsettings\tset\torg.cinnamon.desktop.background\tpicture-uri\t" + uri};
    QTest::newRow("mate") << "MATE" << false
                          << QStringList{"gsettings\tget\torg.mate.background\tpicture-filename",
                                         "gsettings\tset\torg.mate.background\tpicture-filename\t'/w/sky blue.jpg'"};
    const QString ws = "/backdrop/screen0/monitorHDMI-1/workspace";
    QTest::newRow("xfce") << "XFCE" << false
                          << QStringList{
                                 "xfconf-query\t-c\txfce4-desktop\t-l",
                                 "xfconf-query\t-c\txfce4-desktop\t-p\t" + ws + "0/last-image",
                                 "xfconf-query\t-c\txfce4-desktop\t-p\t" + ws + "1/last-image",
                                 "xfconf-query\t-c\txfce4-desktop\t-p\t" + ws + "0/last-image\t-s\t/w/sky blue.jpg",
                                 "xfconf-query\t-c\txfce4-desktop\t-p\t" + ws + "1/last-image\t-s\t/w/sky blue.jpg"};
    QTest::newRow("plasma") << "KDE" << false << QStringList{"file:///w/sky%20blue.jpg"};
    QTest::newRow("unknown") << "Enlightenment" << false << QStringList();
    QTest::newRow("unnamed") << "" << false << QStringList();
}

void TestWallpaper::desktopsWithoutPortal()
{
    QFETCH(QString, desktop);
    QFETCH(bool, bareportal);
    QFETCH(QStringList, expected);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("portal"));
    Bare bare;
    if (bareportal) {
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &bare,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kPortal));
        provided_ << kPortal;
    }
    FakePlasma plasma;
    if (desktop == "KDE") {
        QVERIFY(bus.registerObject(QStringLiteral("/PlasmaShell"), &plasma, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.plasmashell")));
        provided_ << QStringLiteral("org.kde.plasmashell");
    }
    QString why;
    const bool set = setter(desktop).set(QStringLiteral("/w/sky blue.jpg"), &why);
    if (expected.isEmpty()) {
        QVERIFY(!set);
        QVERIFY2(why.contains("cannot have its background set") && why.contains(desktop), qPrintable(why));
        QVERIFY(calls().isEmpty());
        return;
    }
    QVERIFY2(set, qPrintable(why));
    if (desktop == "KDE") {
        QCOMPARE(plasma.scripts.size(), 1);
        QVERIFY(plasma.scripts[0].contains("[\"" + expected[0] + "\"][0]"));
        QVERIFY(calls().isEmpty());
    } else {
        QCOMPARE(calls(), expected);
    }
}

void TestWallpaper::quoteInTheNameIsEscaped_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("call"); // the last call: the value as gsettings reads it
    QTest::newRow("gnome") << "GNOME"
                           << "gsettings\tset\torg.gnome.desktop.background\tpicture-uri-dark\t"
                              "'file:///w/Bob\\'s%20sky.jpg'";
    QTest::newRow("mate") << "MATE"
                          << "gsettings\tset\torg.mate.background\tpicture-filename\t'/w/Bob\\'s sky.jpg'";
}

// A quote in the picture's name does not end the value gsettings is given.
void TestWallpaper::quoteInTheNameIsEscaped()
{
    QFETCH(QString, desktop);
    QFETCH(QString, call);
    QString why;
    QVERIFY2(setter(desktop).set(QStringLiteral("/w/Bob's sky.jpg"), &why), qPrintable(why));
    QCOMPARE(calls().last(), call);
}

void TestWallpaper::nothingIsHalfSet_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("restore"); // the call that puts the first setting back
    QTest::newRow("gnome dark key") << "GNOME"
                                    << "picture-uri-dark"
                                    << "gsettings\tset\torg.gnome.desktop.background\tpicture-uri\t'old-picture-uri'";
    QTest::newRow("xfce second workspace")
        << "XFCE"
        << "/backdrop/screen0/monitorHDMI-1/workspace1/last-image"
        << "xfconf-query\t-c\txfce4-desktop\t-p\t/backdrop/screen0/monitorHDMI-1/workspace0/last-image\t-s\told";
}

void TestWallpaper::nothingIsHalfSet()
{
    QFETCH(QString, desktop);
    QFETCH(QString, failing);
    QFETCH(QString, restore);
    qputenv("MF_FAIL_KEY", failing.toUtf8());
    QString why;
    const bool set = setter(desktop).set(QStringLiteral("/w/a.jpg"), &why);
    qunsetenv("MF_FAIL_KEY");
    QVERIFY(!set);
    QVERIFY(!why.isEmpty());
    QCOMPARE(calls().last(), restore);
}

void TestWallpaper::plasmaScriptKeepsTheUriQuoted()
{
    const QString hostile = QStringLiteral("file:///w/\"]; evil(); [\"\\\n.jpg");
    const QString script = WallpaperSetter::plasmaScript(hostile);
    const qsizetype from = script.indexOf("var uri = ") + 10;
    const qsizetype to = script.indexOf("[0];", from);
    const QJsonDocument literal = QJsonDocument::fromJson(script.mid(from, to - from).toUtf8());
    QCOMPARE(literal.toVariant().toList().value(0).toString(), hostile);
    QVERIFY(!script.contains("evil(); [\"\\\n"));
}

QTEST_GUILESS_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
