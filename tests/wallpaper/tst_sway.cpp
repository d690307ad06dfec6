// sway, the real one, headless (WLR_BACKENDS=headless, drawn by pixman)
// with two outputs, and the real swaybg it starts: the real program sets
// each fit sway has on all outputs or one, read back from the arguments of
// the swaybg sway runs; the choice is in sway's configuration at its next
// start. sway refuses to start as root: run as root, this test starts it
// as the user nobody, in folders that user may read.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const char kNobody[] = "65534";

} // namespace

class TestSway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachFit_data();
    void eachFit();
    void refused_data();
    void refused();
    void pathsAreNotExpanded();
    void keptForTheNextStart();

private:
    bool startSway();
    void stopSway();
    // What the swaybg of this sway was started with, its arguments joined
    // by spaces; empty when none runs.
    QString swaybg() const;
    int program(const QStringList& args, QString* said);
    QString picture(const QString& name, const QColor& colour);
    QString swaymsg(const QStringList& args);

    QTemporaryDir home_;
    QString runtime_, socket_, wayland_;
    QProcess sway_;
};

void TestSway::initTestCase()
{
    for (const char* tool : {"sway", "swaymsg", "swaybg"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), "scripts/setup --test installs sway and swaybg");
    // Readable by the user sway runs as: the pictures and the configuration.
    QFile::setPermissions(home_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char* dir : {"config/sway", "data", "cache", "run", "pics", "sway-run", "sway-cwd"})
        QVERIFY(QDir().mkpath(home_.filePath(dir)));
    QFile::setPermissions(home_.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile config(home_.filePath("config/sway/config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("# the user's own configuration\noutput HEADLESS-1 resolution 800x600\n");
    config.close();
    runtime_ = home_.filePath("sway-run");
    QVERIFY(startSway());
    swaymsg({"create_output"});
    QTRY_VERIFY_WITH_TIMEOUT(swaymsg({"-t", "get_outputs"}).contains("HEADLESS-2"), 10000);
}

bool TestSway::startSway()
{
    if (geteuid() == 0) {
        // sway's runtime folder and its working one are its own.
        for (const QString& dir : {runtime_, home_.filePath("sway-cwd")})
            if (::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0)
                return false;
    }
    QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", home_.path());
    e.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    e.insert("XDG_RUNTIME_DIR", runtime_);
    e.insert("WLR_BACKENDS", "headless");
    e.insert("WLR_RENDERER", "pixman");
    e.insert("WLR_LIBINPUT_NO_DEVICES", "1");
    e.remove("DISPLAY");
    e.remove("WAYLAND_DISPLAY");
    e.remove("SWAYSOCK");
    sway_.setProcessEnvironment(e);
    sway_.setWorkingDirectory(home_.filePath("sway-cwd"));
    sway_.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args{"-c", home_.filePath("config/sway/config")};
    if (geteuid() == 0)
        sway_.start("setpriv", QStringList{"--reuid", kNobody, "--regid", kNobody, "--clear-groups", "sway"} + args);
    else
        sway_.start("sway", args);
    if (!sway_.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && sway_.state() == QProcess::Running) {
        const QStringList sockets = QDir(runtime_).entryList({"sway-ipc.*.sock"}, QDir::System);
        if (!sockets.isEmpty() && QFile::exists(runtime_ + "/wayland-1")) {
            socket_ = runtime_ + '/' + sockets.first();
            wayland_ = runtime_ + "/wayland-1";
            return swaymsg({"-t", "get_outputs"}).contains("HEADLESS-1");
        }
        sway_.waitForFinished(50);
    }
    qWarning("sway did not start: %s", sway_.readAll().constData());
    return false;
}

void TestSway::stopSway()
{
    sway_.terminate();
    if (!sway_.waitForFinished(10000))
        sway_.kill();
    // Its swaybg ends with it.
    QTRY_VERIFY_WITH_TIMEOUT(swaybg().isEmpty(), 10000);
    for (const QString& stale : QDir(runtime_).entryList(QDir::System | QDir::Files))
        QFile::remove(runtime_ + '/' + stale);
}

void TestSway::cleanupTestCase()
{
    stopSway();
}

QString TestSway::swaymsg(const QStringList& args)
{
    QProcess p;
    p.start("swaymsg", QStringList{"-s", socket_} + args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString TestSway::swaybg() const
{
    QString newest;
    qint64 newestStart = -1;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline"), environ("/proc/" + pid + "/environ"),
            stat("/proc/" + pid + "/stat");
        if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        if (!args.startsWith("swaybg\0") || !environ.readAll().contains("SWAYSOCK=" + QFile::encodeName(socket_)))
            continue;
        const QByteArray s = stat.readAll();
        const qint64 start = s.mid(s.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
        if (start >= newestStart) {
            newestStart = start;
            newest = QString::fromLocal8Bit(QByteArray(args).replace('\0', ' ')).trimmed();
        }
    }
    return newest;
}

int TestSway::program(const QStringList& args, QString* said)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", home_.path());
    e.insert("XDG_CONFIG_HOME", home_.filePath("config"));
    e.insert("XDG_DATA_HOME", home_.filePath("data"));
    e.insert("XDG_CACHE_HOME", home_.filePath("cache"));
    e.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
    // sway's session as its programs see it, without a name for the desktop:
    // its socket tells.
    e.insert("SWAYSOCK", socket_);
    e.insert("WAYLAND_DISPLAY", wayland_);
    e.insert("QT_QPA_PLATFORM", "wayland");
    e.remove("XDG_CURRENT_DESKTOP");
    e.remove("DISPLAY");
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(MF_PROGRAM), args);
    if (!p.waitForFinished(60000))
        return -1;
    *said = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitCode();
}

QString TestSway::picture(const QString& name, const QColor& colour)
{
    const QString path = home_.filePath("pics/" + name);
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

void TestSway::eachFit_data()
{
    QTest::addColumn<QString>("fit");
    QTest::addColumn<QString>("screen"); // empty: all outputs
    QTest::addColumn<QString>("mode");
    QTest::newRow("fill, all") << "fill"
                               << ""
                               << "fill";
    QTest::newRow("fit, HEADLESS-2") << "fit"
                                     << "HEADLESS-2"
                                     << "fit";
    QTest::newRow("stretch, HEADLESS-1") << "stretch"
                                         << "HEADLESS-1"
                                         << "stretch";
    QTest::newRow("centre, all") << "centre"
                                 << ""
                                 << "center";
    QTest::newRow("tile, HEADLESS-2") << "tile"
                                      << "HEADLESS-2"
                                      << "tile";
}

// Each fit, read back from swaybg: the output asked for shows the copy in
// that mode, the other keeps what it showed.
void TestSway::eachFit()
{
    QFETCH(QString, fit);
    QFETCH(QString, screen);
    QFETCH(QString, mode);
    const QString source = picture(QStringLiteral("sway %1.png").arg(fit), QColor(40, 80, fit.size() * 20));
    const QString copy = home_.filePath(QStringLiteral("data/backgrounds/sway %1.png").arg(fit));
    QStringList args{"--set-background", source, "--fit", fit};
    if (!screen.isEmpty())
        args << "--screen" << screen;
    const QString before = swaybg();
    QString said;
    QCOMPARE(program(args, &said), 0);
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QVERIFY(QFile::exists(copy));
    // sway is given a plain name (this one has a space): a copy named by its bytes.
    const QString shown = swaybg();
    for (const QString& output : {QStringLiteral("HEADLESS-1"), QStringLiteral("HEADLESS-2")}) {
        const qsizetype at = shown.indexOf("-o " + output + " -i ");
        QVERIFY2(at >= 0, qPrintable(shown));
        const QStringList entry = shown.mid(at).split(' ').mid(0, 6);
        if (screen.isEmpty() || screen == output) {
            QVERIFY2(entry.value(5) == mode && QFileInfo(entry.value(3)).fileName().startsWith("bg-"),
                     qPrintable(shown));
            QFile given(entry.value(3)), made(copy);
            QVERIFY(given.open(QIODevice::ReadOnly) && made.open(QIODevice::ReadOnly));
            QCOMPARE(given.readAll(), made.readAll());
        } else if (before.contains("-o " + output + " -i ")) {
            const QStringList old = before.mid(before.indexOf("-o " + output + " -i ")).split(' ').mid(0, 6);
            QCOMPARE(entry, old);
        }
    }
}

void TestSway::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("span") << QStringList{"--fit", "span"} << "sway has no \"Span\" fit.";
    QTest::newRow("no such output") << QStringList{"--screen", "NOPE"}
                                    << "There is no screen named NOPE (the screens are: HEADLESS-1, HEADLESS-2).";
    QTest::newRow("lock screen") << QStringList{"--lock-screen"} << "sway has no lock screen picture";
}

// What sway cannot do is refused, and swaybg runs as before.
void TestSway::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const QString before = swaybg();
    QString said;
    QCOMPARE(program(QStringList{"--set-background", picture("refused.png", Qt::red)} + args, &said), 1);
    QVERIFY2(said.contains(error), qPrintable(said));
    QCOMPARE(swaybg(), before);
}

// sway expands an output command's path as a shell would (command
// substitution included): a picture whose name would run a command is
// handed over by a plain name, and nothing runs.
void TestSway::pathsAreNotExpanded()
{
    const QString source = picture("$(touch injected) `touch ticks`; exec touch more.png", Qt::green);
    QString said;
    QVERIFY2(program({"--set-background", source, "--fit", "fit"}, &said) == 0, qPrintable(said));
    QVERIFY2(swaybg().contains("/data/backgrounds/bg-"), qPrintable(swaybg()));
    QCOMPARE(QDir(home_.filePath("sway-cwd")).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(home_.path()).entryList({"injected", "ticks", "more*"}), QStringList());
}

// The user's configuration includes the program's lines once; sway,
// started again, shows the last picture set.
void TestSway::keptForTheNextStart()
{
    QString said;
    const QString source = picture("kept.png", Qt::blue);
    QCOMPARE(program({"--set-background", source, "--fit", "tile", "--screen", "HEADLESS-1"}, &said), 0);
    QCOMPARE(program({"--set-background", source, "--fit", "centre", "--screen", "HEADLESS-1"}, &said), 0);
    QFile config(home_.filePath("config/sway/config"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(config.readAll());
    QVERIFY(text.startsWith("# the user's own configuration\noutput HEADLESS-1 resolution 800x600\n"));
    QCOMPARE(text.count("include " + home_.filePath("config/sway/marrowfen-browser-background")), 1);
    const QString shown = swaybg();
    const QString entry = shown.mid(shown.indexOf("-o HEADLESS-1 ")).section(' ', 0, 5);
    QVERIFY2(entry.endsWith(" -m center"), qPrintable(shown));

    stopSway();
    QVERIFY(startSway());
    QTRY_VERIFY_WITH_TIMEOUT(swaybg().contains(entry), 10000);
}

QTEST_GUILESS_MAIN(TestSway)
#include "tst_sway.moc"
