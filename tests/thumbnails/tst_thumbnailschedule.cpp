// The order of a thumbnail build on the schedule alone: no threads, no widgets.
#include "thumbnails/ThumbnailSchedule.h"

#include <QSet>
#include <QTest>

using namespace mf;

class TestThumbnailSchedule : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void submissionsStayInWindow();
    void endedBuildsAreStale();
    void windowFor_data();
    void windowFor();
};

void TestThumbnailSchedule::build_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("pendingBefore"); // Stop pressed before the build
    QTest::addColumn<int>("stopAfter");      // Stop pressed once item n is applied; 0: never
    QTest::addColumn<int>("applied");
    QTest::addColumn<QString>("end"); // "stop", "finish" or "finish next turn"
    QTest::addColumn<bool>("pendingAfter");
    QTest::newRow("whole build") << 6 << 3 << false << 0 << 6 << "finish next turn" << false;
    QTest::newRow("window of one") << 6 << 1 << false << 0 << 6 << "finish next turn" << false;
    QTest::newRow("one file") << 1 << 3 << false << 0 << 1 << "finish" << false;
    QTest::newRow("stop after the first") << 6 << 3 << false << 1 << 1 << "stop" << false;
    QTest::newRow("stop after the third") << 6 << 2 << false << 3 << 3 << "stop" << false;
    QTest::newRow("pending from before") << 6 << 3 << true << 0 << 1 << "stop" << false;
    QTest::newRow("stop after the last") << 6 << 3 << false << 6 << 6 << "finish next turn" << true;
    QTest::newRow("pending, one file") << 1 << 3 << true << 0 << 1 << "finish" << true;
}

// Runs a build whose pictures decode as soon as they are submitted: files are
// applied in order, never more than the window ahead, and a Stop press is seen
// before the second and later files only.
void TestThumbnailSchedule::build()
{
    QFETCH(int, files);
    QFETCH(int, window);
    QFETCH(bool, pendingBefore);
    QFETCH(int, stopAfter);
    QFETCH(int, applied);
    QFETCH(QString, end);
    QFETCH(bool, pendingAfter);

    ThumbnailSchedule s;
    if (pendingBefore)
        s.requestStop();
    s.start(files, window);
    QSet<int> ready;
    QList<int> order;
    QString ended;
    while (ended.isEmpty()) {
        const ThumbnailSchedule::Range r = s.takeSubmissions();
        // Decoded out of order: the last submitted first.
        for (int i = r.last - 1; i >= r.first; --i)
            ready.insert(i);
        QVERIFY(s.submitted() - s.next() <= window);
        const ThumbnailSchedule::Step step = s.step(ready.contains(s.next()));
        QVERIFY(step != ThumbnailSchedule::Step::Wait);
        if (step == ThumbnailSchedule::Step::Stop) {
            ended = "stop";
            break;
        }
        ready.remove(s.next());
        order << s.next();
        const ThumbnailSchedule::After after = s.applied();
        if (s.next() == stopAfter)
            s.requestStop();
        if (after == ThumbnailSchedule::After::Finish)
            ended = "finish";
        else if (after == ThumbnailSchedule::After::FinishNextTurn)
            ended = "finish next turn";
    }
    QCOMPARE(ended, end);
    QCOMPARE(order.size(), applied);
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order[i], i);
    QCOMPARE(s.stopPending(), pendingAfter);
}

// A file not yet decoded makes the turn wait; the window moves on only as
// files are applied.
void TestThumbnailSchedule::submissionsStayInWindow()
{
    ThumbnailSchedule s;
    s.start(10, 3);
    ThumbnailSchedule::Range r = s.takeSubmissions();
    QCOMPARE(r.first, 0);
    QCOMPARE(r.last, 3);
    r = s.takeSubmissions();
    QCOMPARE(r.first, r.last);
    QCOMPARE(s.step(false), ThumbnailSchedule::Step::Wait);
    s.requestStop();
    QCOMPARE(s.step(true), ThumbnailSchedule::Step::Apply); // never before the first file
    QCOMPARE(s.applied(), ThumbnailSchedule::After::Continue);
    r = s.takeSubmissions();
    QCOMPARE(r.first, 3);
    QCOMPARE(r.last, 4);
    QCOMPARE(s.step(false), ThumbnailSchedule::Step::Wait);
    QVERIFY(s.stopPending()); // a waiting turn leaves the request alone
    QCOMPARE(s.step(true), ThumbnailSchedule::Step::Stop);
    QVERIFY(!s.stopPending());
}

void TestThumbnailSchedule::endedBuildsAreStale()
{
    ThumbnailSchedule s;
    s.start(4, 2);
    const quint64 first = s.build();
    QVERIFY(s.isCurrent(first));
    s.end();
    QVERIFY(!s.running());
    QVERIFY(!s.isCurrent(first));
    QCOMPARE(s.takeSubmissions().last, s.takeSubmissions().first);
    QCOMPARE(s.step(true), ThumbnailSchedule::Step::Wait);
    s.start(4, 2);
    QVERIFY(!s.isCurrent(first));
    QVERIFY(s.isCurrent(s.build()));
    // A new build straight after another also makes the earlier one stale.
    const quint64 second = s.build();
    s.start(4, 2);
    QVERIFY(!s.isCurrent(second));
}

void TestThumbnailSchedule::windowFor_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("window");
    QTest::newRow("small pictures: eight per worker and eight") << QSize(100, 100) << 4 << 40;
    QTest::newRow("one worker") << QSize(100, 100) << 1 << 16;
    QTest::newRow("budget bound") << QSize(1024, 1024) << 16 << 16;
    QTest::newRow("one fills the budget") << QSize(4096, 4096) << 4 << 1;
    QTest::newRow("larger than the budget") << QSize(8192, 8192) << 4 << 1;
    QTest::newRow("empty size") << QSize(0, 0) << 4 << 40;
    QTest::newRow("no workers") << QSize(100, 100) << 0 << 8;
}

void TestThumbnailSchedule::windowFor()
{
    QFETCH(QSize, size);
    QFETCH(int, threads);
    QFETCH(int, window);
    QCOMPARE(ThumbnailSchedule::windowFor(size, threads, qint64(64) << 20), window);
}

QTEST_GUILESS_MAIN(TestThumbnailSchedule)
#include "tst_thumbnailschedule.moc"
