// The slideshow's order: the folder's from the start, or shuffled with every
// picture once a round; looping or ending; Back through what was shown.
#include "viewer/SlideshowOrder.h"

#include <QTest>

#include <set>

using namespace mf;

class TestSlideshowOrder : public QObject {
    Q_OBJECT
private slots:
    void inOrder_data();
    void inOrder();
    void shuffledRoundsHoldEveryPictureOnce_data();
    void shuffledRoundsHoldEveryPictureOnce();
    void switchingShuffleMidway();
    void droppedPicturesAreSkippedForGood_data();
    void droppedPicturesAreSkippedForGood();
};

// A run of presses (N next, B back) from a start: the positions each shows (-1: none).
void TestSlideshowOrder::inOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("to the end and stop") << 4 << 1 << false << "NNNN" << QList<int>{2, 3, -1, -1};
    QTest::newRow("looping wraps to the first") << 3 << 1 << true << "NNNN" << QList<int>{2, 0, 1, 2};
    QTest::newRow("back through what was shown") << 4 << 2 << true << "NNBBBB" << QList<int>{3, 0, 3, 2, -1, -1};
    QTest::newRow("one picture looping") << 1 << 0 << true << "NN" << QList<int>{0, 0};
    QTest::newRow("one picture, no loop") << 1 << 0 << false << "NB" << QList<int>{-1, -1};
    QTest::newRow("empty folder") << 0 << 0 << true << "NB" << QList<int>{-1, -1};
    QTest::newRow("a start past the end is the last") << 3 << 9 << false << "BN" << QList<int>{-1, -1};
}

void TestSlideshowOrder::inOrder()
{
    QFETCH(int, count);
    QFETCH(int, start);
    QFETCH(bool, loop);
    QFETCH(QString, presses);
    SlideshowOrder order(count, start, false, loop);
    QCOMPARE(order.current(), count ? std::min(start, count - 1) : -1);
    QList<int> shown;
    for (const QChar press : presses) {
        const int peeked = press == u'N' ? order.peekNext() : order.peekPrevious();
        shown << (press == u'N' ? order.next() : order.previous());
        QCOMPARE(shown.back(), peeked);
    }
    QTEST(shown, "shown");
}

void TestSlideshowOrder::shuffledRoundsHoldEveryPictureOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    for (const int count : {2, 3, 7, 50})
        for (const quint32 seed : {1u, 2u, 3u, 99u})
            QTest::addRow("%d pictures, seed %u", count, seed) << count << seed;
}

void TestSlideshowOrder::shuffledRoundsHoldEveryPictureOnce()
{
    QFETCH(int, count);
    QFETCH(quint32, seed);
    const int start = count / 2;
    SlideshowOrder order(count, start, true, true, seed);
    std::vector<int> shown{order.current()};
    for (int i = 1; i < count * 5; ++i)
        shown.push_back(order.next());
    QCOMPARE(shown.front(), start);
    for (int round = 0; round < 5; ++round) {
        const std::set<int> once(shown.begin() + round * count, shown.begin() + (round + 1) * count);
        QCOMPARE(int(once.size()), count);
        QVERIFY(*once.begin() == 0 && *once.rbegin() == count - 1);
    }
    for (std::size_t i = 1; i < shown.size(); ++i)
        QVERIFY2(shown[i] != shown[i - 1], qPrintable(QString::number(i)));
    // Not looping: the show ends after the one round.
    SlideshowOrder once(count, start, true, false, seed);
    for (int i = 1; i < count; ++i)
        QVERIFY(once.next() >= 0);
    QCOMPARE(once.next(), -1);
}

// Shuffle switched on part way: the rest of the round is the pictures not
// shown yet; switched off: on in the folder's order from the one shown.
void TestSlideshowOrder::switchingShuffleMidway()
{
    SlideshowOrder order(10, 0, false, false, 7);
    order.next();
    order.next(); // 0, 1, 2 shown
    order.setShuffle(true);
    std::set<int> rest;
    for (int p = order.next(); p >= 0; p = order.next())
        rest.insert(p);
    QCOMPARE(rest, (std::set<int>{3, 4, 5, 6, 7, 8, 9}));
    order.setShuffle(false);
    const int shown = order.current();
    QCOMPARE(order.next(), shown + 1 < 10 ? shown + 1 : -1);
}

// A picture that cannot be shown is dropped where the show stands on it
// (presses: N next, B back, D drop): it never comes again, not in later
// rounds nor by Back.
void TestSlideshowOrder::droppedPicturesAreSkippedForGood_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("results");
    QTest::newRow("dropped on the way forward") << 4 << true << "NDNNNB" << QList<int>{1, 2, 3, 0, 2, 0};
    QTest::newRow("dropped going back") << 4 << false << "NNBDB" << QList<int>{1, 2, 1, 2, 0};
    QTest::newRow("the last, not looping") << 3 << false << "NNDN" << QList<int>{1, 2, -1, -1};
    QTest::newRow("all of them") << 2 << true << "DD" << QList<int>{1, -1};
}

void TestSlideshowOrder::droppedPicturesAreSkippedForGood()
{
    QFETCH(int, count);
    QFETCH(bool, loop);
    QFETCH(QString, presses);
    SlideshowOrder order(count, 0, false, loop);
    QList<int> results;
    for (const QChar press : presses)
        results << (press == u'N' ? order.next() : press == u'B' ? order.previous() : order.dropCurrent());
    QTEST(results, "results");
    if (results.back() == -1 && presses.endsWith(u'D') && count == 2)
        QCOMPARE(order.current(), -1);
}

QTEST_MAIN(TestSlideshowOrder)
#include "tst_slideshoworder.moc"
