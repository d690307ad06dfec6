// What a metafile render helper can do once started: the same start as every
// render, then the helper tries what its confinement should forbid.
#include "decoder/wmf/WmfHelperPool.h"

#include <QProcess>
#include <QtTest>

using namespace mf;

class TestWmfSandbox : public QObject {
    Q_OBJECT
private slots:
    void helperIsConfined_data();
    void helperIsConfined();
    void helperWithoutSandboxSaysSoOnce();
};

void TestWmfSandbox::helperIsConfined_data()
{
    QTest::addColumn<bool>("trySandbox");
    QTest::newRow("sandboxed") << true;
    QTest::newRow("without bubblewrap") << false;
}

void TestWmfSandbox::helperIsConfined()
{
    QFETCH(bool, trySandbox);
    wmf::WmfHelperPool::Config c;
    c.helperPath = QStringLiteral(MF_TEST_WMF_HELPER);
    c.trySandbox = trySandbox;
    wmf::WmfHelperPool pool(c);
    QString error;
    const QString report = pool.confinementReport(&error);
    QVERIFY2(!report.isEmpty(), qPrintable(error));
    const QStringList parts = report.split(QLatin1Char(' '));
    // The system-call filter holds with or without the sandbox around it.
    for (const char* denied : {"socket=denied", "exec=denied", "create=denied"})
        QVERIFY2(parts.contains(QLatin1String(denied)), qPrintable(report));
    QVERIFY2(!parts.contains(QStringLiteral("filter=missing")), qPrintable(report));
    if (parts.contains(QStringLiteral("sandboxed=yes"))) {
        QVERIFY2(parts.contains(QStringLiteral("tty=denied")), qPrintable(report));
        QVERIFY2(parts.contains(QStringLiteral("caps=none")), qPrintable(report));
    } else if (trySandbox &&
               QProcess::execute(QStringLiteral("bwrap"), {"--ro-bind", "/", "/", "--unshare-all", "true"}) == 0) {
        QFAIL("bubblewrap works here, yet the helper started without it");
    }
}

// A machine where bubblewrap cannot start: the helper still renders, and the
// program says so on standard error once, not once per file.
void TestWmfSandbox::helperWithoutSandboxSaysSoOnce()
{
    if (qEnvironmentVariableIsSet("MF_SANDBOX_CHILD")) {
        wmf::WmfHelperPool::Config c;
        c.helperPath = QStringLiteral(MF_TEST_WMF_HELPER);
        wmf::WmfHelperPool pool(c);
        QByteArray wmf; // the smallest metafile: a header and the end record
        wmf += QByteArray("\x01\x00\x09\x00\x00\x03", 6) + QByteArray("\x0c\x00\x00\x00", 4) +
               QByteArray("\x00\x00\x03\x00\x00\x00\x00\x00", 8) + QByteArray("\x03\x00\x00\x00\x00\x00", 6);
        for (int i = 0; i < 4; ++i)
            pool.render(wmf, QSize(10, 10));
        QVERIFY(!pool.sandboxed());
        return;
    }
    // PATH without bubblewrap: the sandbox cannot start.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MF_SANDBOX_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("helperWithoutSandboxSaysSoOnce")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(err.count(QStringLiteral("without a sandbox")), 1);
}

QTEST_GUILESS_MAIN(TestWmfSandbox)
#include "tst_wmfsandbox.moc"
