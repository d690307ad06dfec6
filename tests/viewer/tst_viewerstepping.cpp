// Next and Back through the hidden file list, and the two buttons' states.
#include "viewer/ViewerStepping.h"

#include <QTest>

using namespace mf;

class TestViewerStepping : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void loadWithoutSelectionGreysBack();
};

// A run of presses from a start position in a folder of `count` files: each
// press is N (Next), B (Back) or K (another key). After the run: the position,
// the two buttons, and the positions each press asked to load (-1: nothing).
void TestViewerStepping::steps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("loads");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("back");
    QTest::newRow("next from none shows the first") << 3 << -1 << "N" << QList<int>{0} << 0 << true << true;
    QTest::newRow("next onto the last greys next") << 3 << 0 << "NN" << QList<int>{1, 2} << 2 << false << true;
    QTest::newRow("back to the first leaves back on") << 3 << 2 << "BB" << QList<int>{1, 0} << 0 << true << true;
    QTest::newRow("back at the first only greys back") << 3 << 1 << "BB" << QList<int>{0, -1} << 0 << true << false;
    QTest::newRow("back re-enables next") << 3 << 2 << "B" << QList<int>{1} << 1 << true << true;
    QTest::newRow("one file: a key greys both") << 1 << -1 << "K" << QList<int>{} << -1 << false << false;
    QTest::newRow("one file: next first greys next") << 1 << -1 << "N" << QList<int>{0} << 0 << false << true;
    QTest::newRow("two files: a key changes nothing") << 2 << 0 << "K" << QList<int>{} << 0 << true << false;
    QTest::newRow("next past the end still moves") << 2 << 1 << "N" << QList<int>{2} << 2 << false << true;
    QTest::newRow("held at the 16-bit limit") << 40000 << 32767 << "N" << QList<int>{32767} << 32767 << true << true;
}

void TestViewerStepping::steps()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(QString, presses);
    ViewerStepping s;
    s.startAt(start, count);
    QList<int> loads;
    for (QChar press : presses) {
        if (press == u'N')
            loads << s.next(count);
        else if (press == u'B')
            loads << s.back();
        else
            s.otherKey(count);
    }
    QTEST(loads, "loads");
    QTEST(int(s.CurrentIndex), "index");
    QTEST(s.nextEnabled, "next");
    QTEST(s.backEnabled, "back");
}

void TestViewerStepping::loadWithoutSelectionGreysBack()
{
    ViewerStepping s;
    s.load(-1);
    QCOMPARE(int(s.CurrentIndex), -1);
    QVERIFY(s.nextEnabled);
    QVERIFY(!s.backEnabled);
    ViewerStepping selected;
    selected.load(4);
    QCOMPARE(int(selected.CurrentIndex), 4);
    QVERIFY(selected.backEnabled);
}

QTEST_APPLESS_MAIN(TestViewerStepping)
#include "tst_viewerstepping.moc"
