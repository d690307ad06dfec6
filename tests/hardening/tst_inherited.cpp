// The real program started the way a careless launcher starts it, with a
// descriptor of the user's left open without close-on-exec: the program
// keeps it to itself, so nothing it starts (the desktops' tools, the
// confined helpers) receives it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

class tst_inherited : public QObject {
    Q_OBJECT
private slots:
    void inheritedDescriptorsStayTheProgramsOwn();
};

void tst_inherited::inheritedDescriptorsStayTheProgramsOwn()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString mine = home.filePath(QStringLiteral("the user's file"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec 9<>\"$1\" && exec \"$0\" \"$2\""),
                   QStringLiteral(MF_PROGRAM), mine, home.path()});
    QVERIFY(program.waitForStarted());
    // Once the program runs (its own name in /proc), descriptor 9 is still
    // open there, and closes on exec.
    const QString proc = QStringLiteral("/proc/%1/").arg(program.processId());
    const auto flags = [&] {
        QFile info(proc + QStringLiteral("fdinfo/9"));
        if (!info.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                return line.mid(6).trimmed().toInt(nullptr, 8);
        return -1;
    };
    const auto running = [&] {
        QFile comm(proc + QStringLiteral("comm"));
        return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("marrowfen-brows");
    };
    QTRY_VERIFY_WITH_TIMEOUT(running() && (flags() & O_CLOEXEC), 20000);
    QCOMPARE(QFile::symLinkTarget(proc + QStringLiteral("fd/9")), mine);
    program.kill();
    program.waitForFinished();
}

QTEST_GUILESS_MAIN(tst_inherited)
#include "tst_inherited.moc"
