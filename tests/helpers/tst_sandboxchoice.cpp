// The one choice of sandbox every pool consults: the order it tries them
// in, what a failure of the sandbox and of the helper itself each mean, and
// that once made it is never tried again.
#include "helpers/pool/SandboxChoice.h"

#include <QtTest>

using namespace mf::helpers;
using Tried = SandboxChoice::Tried;

Q_DECLARE_METATYPE(Sandbox)
Q_DECLARE_METATYPE(QList<Tried>)

class TestSandboxChoice : public QObject {
    Q_OBJECT
private slots:
    void triesInOrderUntilOneStarts_data();
    void triesInOrderUntilOneStarts();
    void narrowing_data();
    void narrowing();
};

void TestSandboxChoice::triesInOrderUntilOneStarts_data()
{
    QTest::addColumn<QList<Tried>>("found"); // what each try finds, bubblewrap first
    QTest::addColumn<Sandbox>("chosen");
    QTest::addColumn<int>("tries");
    QTest::addColumn<QString>("reasons");
    QTest::newRow("bubblewrap") << QList{Tried::Started} << Sandbox::Bubblewrap << 1 << QString();
    QTest::newRow("Landlock alone") << QList{Tried::SandboxFailed, Tried::Started} << Sandbox::Landlock << 2
                                    << " (bubblewrap: failed 0)";
    QTest::newRow("neither") << QList{Tried::SandboxFailed, Tried::SandboxFailed} << Sandbox::None << 2
                             << " (bubblewrap: failed 0; landlock: failed 1)";
    QTest::newRow("the helper's own fault") << QList{Tried::HelperFailed} << Sandbox::Undecided << 1 << QString();
    QTest::newRow("the helper's fault after a sandbox's")
        << QList{Tried::SandboxFailed, Tried::HelperFailed} << Sandbox::Undecided << 2 << QString();
}

void TestSandboxChoice::triesInOrderUntilOneStarts()
{
    QFETCH(QList<Tried>, found);
    QFETCH(Sandbox, chosen);
    QFETCH(int, tries);
    QFETCH(QString, reasons);
    SandboxChoice choice;
    QList<Sandbox> tried;
    QString helperError;
    const Sandbox made = choice.decide(
        [&](Sandbox s, QString* error) {
            *error = QStringLiteral("failed %1").arg(tried.size());
            tried << s;
            return found.at(tried.size() - 1);
        },
        &helperError);
    QCOMPARE(made, chosen);
    QCOMPARE(choice.chosen(), chosen);
    QCOMPARE(tried.size(), tries);
    QCOMPARE(tried.first(), Sandbox::Bubblewrap);
    QCOMPARE(choice.reasons(), reasons);
    QCOMPARE(helperError.isEmpty(), chosen != Sandbox::Undecided);
    // Once made, the choice holds: no later start tries a sandbox again. A
    // helper missing or failing for itself says nothing about the sandbox:
    // the next start chooses afresh, from the first.
    QList<Sandbox> again;
    const Sandbox next = choice.decide(
        [&](Sandbox s, QString*) {
            again << s;
            return Tried::Started;
        },
        &helperError);
    QCOMPARE(next, chosen == Sandbox::Undecided ? Sandbox::Bubblewrap : chosen);
    QCOMPARE(again, chosen == Sandbox::Undecided ? QList{Sandbox::Bubblewrap} : QList<Sandbox>());
}

void TestSandboxChoice::narrowing_data()
{
    QTest::addColumn<QByteArray>("only");
    QTest::addColumn<QList<Sandbox>>("candidates");
    const QList both{Sandbox::Bubblewrap, Sandbox::Landlock};
    QTest::newRow("unset") << QByteArray() << both;
    QTest::newRow("landlock") << QByteArray("landlock") << QList{Sandbox::Landlock};
    QTest::newRow("none") << QByteArray("none") << QList<Sandbox>();
    // A narrowing only takes choices away: an unknown word takes none.
    QTest::newRow("bubblewrap") << QByteArray("bubblewrap") << both;
    QTest::newRow("unknown") << QByteArray("sandboxed") << both;
}

void TestSandboxChoice::narrowing()
{
    QFETCH(QByteArray, only);
    QFETCH(QList<Sandbox>, candidates);
    const std::vector<Sandbox> narrowed = SandboxChoice::narrowedTo(only);
    QCOMPARE(QList<Sandbox>(narrowed.begin(), narrowed.end()), candidates);
}

QTEST_GUILESS_MAIN(TestSandboxChoice)
#include "tst_sandboxchoice.moc"
