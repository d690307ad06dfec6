// The main window's Up and Down buttons on the file list's current row.
#include "browser/ListStepping.h"

#include <QTest>

using namespace mf;

class TestListStepping : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

// A step from a current row (-1: none) in a list of count rows: whether it
// acts, the row it makes current (-1: none), and the Up button's state after
// it ("-": left as it was).
void TestListStepping::steps_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("up");
    QTest::newRow("up, no current row") << false << -1 << 3 << false << -1 << "-";
    QTest::newRow("up from the middle") << false << 2 << 3 << true << 1 << "-";
    QTest::newRow("up onto the first greys Up") << false << 1 << 3 << true << 0 << "off";
    QTest::newRow("up on the first: highlight only") << false << 0 << 3 << true << -1 << "off";
    QTest::newRow("down, no current row") << true << -1 << 3 << false << -1 << "-";
    QTest::newRow("down from the first") << true << 0 << 3 << true << 1 << "on";
    QTest::newRow("down on the last: highlight only") << true << 2 << 3 << true << -1 << "on";
    QTest::newRow("down in a one-row list") << true << 0 << 1 << true << -1 << "on";
}

void TestListStepping::steps()
{
    QFETCH(bool, down);
    QFETCH(int, current);
    QFETCH(int, count);
    const ListStepping::Step s = down ? ListStepping::down(current, count) : ListStepping::up(current);
    QTEST(s.acts, "acts");
    QTEST(s.row, "row");
    QTEST(s.setsUp ? QString(s.upEnabled ? "on" : "off") : QString("-"), "up");
}

QTEST_APPLESS_MAIN(TestListStepping)
#include "tst_liststepping.moc"
