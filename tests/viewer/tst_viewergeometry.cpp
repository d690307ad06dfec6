// The viewer's sizing, fit, centre and pan rules on the pure layout model.
#include "viewer/ViewerGeometry.h"

#include <QTest>

using namespace mf;

Q_DECLARE_METATYPE(mf::ViewerPointer)

namespace {

// A fresh viewer (design size) on a 1280 x 1024 pixel screen.
ViewerGeometry fresh(float frameW = 0, float frameH = 0, bool autoFit = false)
{
    ViewerLayout s;
    s.frameWidth = frameW;
    s.frameHeight = frameH;
    s.screenWidth = 19200;
    s.screenHeight = 15360;
    s.autoFitOn = autoFit;
    return ViewerGeometry(s);
}

} // namespace

class TestViewerGeometry : public QObject {
    Q_OBJECT
private slots:
    void openPicture_data();
    void openPicture();
    void tinyPictureCentredThenReset();
    void pan_data();
    void pan();
    void panStepsOnEverySecondMove();
    void pointerFollowsPressAndRelease();
    void minimizedRunsOnlyStretchAndFit_data();
    void minimizedRunsOnlyStretchAndFit();
    void autoFitToggle();
    void autoCenterToggle();
    void zoomedSizeKeptByTheResizeRules();
    void userResizeFollowsRules_data();
    void userResizeFollowsRules();
    void steppedPictureStartsAtTheEdge_data();
    void steppedPictureStartsAtTheEdge();
};

// Opening a picture, then the first showing of the window (one run of the rules).
void TestViewerGeometry::openPicture_data()
{
    QTest::addColumn<float>("frameW");
    QTest::addColumn<float>("frameH");
    QTest::addColumn<bool>("autoFit");
    QTest::addColumn<float>("picW");
    QTest::addColumn<float>("picH");
    // After Picture2Change and the first showing.
    QTest::addColumn<float>("W");
    QTest::addColumn<float>("H");
    QTest::addColumn<float>("PW");
    QTest::addColumn<float>("PH");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<mf::ViewerPointer>("pointer");

    // Larger than the screen both ways: screen height - 500 tall, screen wide.
    QTest::newRow("huge, fit off") << 0.f << 0.f << false << 30000.f << 24000.f << 19200.f << 14860.f << 30000.f
                                   << 24000.f << false << ViewerPointer::HandUp;
    QTest::newRow("huge, fit off, framed") << 120.f << 420.f << false << 30000.f << 24000.f << 19200.f << 14860.f
                                           << 30000.f << 24000.f << false << ViewerPointer::HandUp;
    // Stretched to the viewing area's inner height (14410 - 30), the width by the
    // ratio 1.25 of the change of height: 30000 - (24000 - 14410) x 1.25 = 18012.5.
    QTest::newRow("huge, fit on") << 0.f << 0.f << true << 30000.f << 24000.f << 18188.f << 14880.f << 18012.f
                                  << 14380.f << true << ViewerPointer::Default;
    // Beyond the 16-bit range: 60000 - (45000 - 14410) x 4/3 = 19213.3.
    QTest::newRow("beyond 16 bits, fit on") << 0.f << 0.f << true << 60000.f << 45000.f << 19387.f << 14880.f << 19213.f
                                            << 14380.f << true << ViewerPointer::Default;
    // Too wide but not tall: first scaled down to a screen-wide window
    // (19000 x 1900); at the showing it is taller than the shrunken viewing area,
    // so the height rule takes over: 30000 - (3000 - 1950) x 10 = 19500.
    QTest::newRow("panorama, fit on") << 0.f << 0.f << true << 30000.f << 3000.f << 19200.f << 2420.f << 19500.f
                                      << 1920.f << true << ViewerPointer::Default;
    QTest::newRow("panorama, fit off") << 0.f << 0.f << false << 30000.f << 3000.f << 19200.f << 3520.f << 30000.f
                                       << 3000.f << false << ViewerPointer::HandUp;
    // Fits the screen: the window is sized around it.
    QTest::newRow("medium") << 0.f << 0.f << true << 9000.f << 6000.f << 9200.f << 6520.f << 9000.f << 6000.f << false
                            << ViewerPointer::Default;
    QTest::newRow("medium, framed") << 120.f << 420.f << false << 9000.f << 6000.f << 9200.f << 6940.f << 9000.f
                                    << 6000.f << false << ViewerPointer::Default;
}

void TestViewerGeometry::openPicture()
{
    QFETCH(float, frameW);
    QFETCH(float, frameH);
    QFETCH(bool, autoFit);
    QFETCH(float, picW);
    QFETCH(float, picH);
    ViewerGeometry g = fresh(frameW, frameH, autoFit);
    g.showNewPicture(picW, picH);
    g.Form_Resize(); // the first showing
    const ViewerLayout& s = g.layout();
    QTEST(s.width, "W");
    QTEST(s.height, "H");
    QTEST(s.pictureWidth, "PW");
    QTEST(s.pictureHeight, "PH");
    QTEST(s.stretch, "stretch");
    QTEST(s.pointer, "pointer");
    QVERIFY(s.pictureVisible);
    // The viewing area follows the inner size.
    QCOMPARE(s.areaWidth, s.innerWidth() - 30);
    QCOMPARE(s.areaHeight, s.innerHeight() - 470);
    if (s.stretch && picH > s.areaInnerHeight())
        QCOMPARE(s.pictureHeight, s.areaInnerHeight());
    // Auto Center (on by default) put the window in the middle.
    QCOMPARE(s.left, s.screenWidth / 2 - s.width / 2);
    QCOMPARE(s.top, (s.screenHeight - 400) / 2 - s.height / 2);
}

void TestViewerGeometry::tinyPictureCentredThenReset()
{
    ViewerGeometry g = fresh(120, 420);
    g.showNewPicture(600, 600);
    const ViewerLayout& s = g.layout();
    QCOMPARE(s.width, 3495.f);
    QCOMPARE(s.innerHeight(), 1120.f);
    // Centred in the viewing area: (3495 - 120 - 30) / 2 - 300.
    QCOMPARE(s.pictureLeft, 1372.5f);
    QCOMPARE(s.pointer, ViewerPointer::Default);
    g.Form_Resize();
    QCOMPARE(s.pictureLeft, 0.f);
    QCOMPARE(s.pictureTop, 0.f);
    QCOMPARE(s.width, 3495.f);
    QCOMPARE(s.innerHeight(), 1120.f);
    // Dragging a picture that fits never moves it.
    g.mouseDown(true);
    for (float x : {0.f, -500.f, -900.f, 700.f, 50.f})
        g.mouseMove(x, x);
    QCOMPARE(s.pictureLeft, 0.f);
    QCOMPARE(s.pictureTop, 0.f);
}

// One applied pan step of a huge picture (30000 x 24000) in a screen-sized
// window: the viewing area's inside is 19140 x 14360, so Left may lie in
// (-10860, 0) and Top in (-9630, 10), each axis decided on its own.
void TestViewerGeometry::pan_data()
{
    QTest::addColumn<float>("startLeft");
    QTest::addColumn<float>("startTop");
    QTest::addColumn<float>("moveX"); // pointer movement
    QTest::addColumn<float>("moveY");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");

    QTest::newRow("follows the pointer") << 0.f << 0.f << -100.f << -200.f << -100.f << -200.f;
    QTest::newRow("left edge holds, top may go below 10") << 0.f << 0.f << 100.f << 5.f << 0.f << 5.f;
    QTest::newRow("top reaching 10 is refused") << 0.f << 0.f << -50.f << 10.f << -50.f << 0.f;
    QTest::newRow("bottom reaching the limit is refused") << -10.f << -9600.f << 0.f << -30.f << -10.f << -9600.f;
    QTest::newRow("bottom just short of the limit") << -10.f << -9600.f << 0.f << -29.f << -10.f << -9629.f;
    QTest::newRow("right edge reaching the limit is refused") << -10800.f << -5.f << -60.f << 0.f << -10800.f << -5.f;
    QTest::newRow("right edge just short") << -10800.f << -5.f << -59.f << 0.f << -10859.f << -5.f;
    QTest::newRow("a fast step is not clamped") << -10000.f << -9000.f << -5000.f << -5000.f << -10000.f << -9000.f;
    QTest::newRow("axes apart") << -10850.f << -100.f << -20.f << -20.f << -10850.f << -120.f;
}

void TestViewerGeometry::pan()
{
    QFETCH(float, startLeft);
    QFETCH(float, startTop);
    QFETCH(float, moveX);
    QFETCH(float, moveY);
    ViewerGeometry g = fresh();
    g.showNewPicture(30000, 24000);
    g.Form_Resize();
    ViewerLayout& s = g.layout();
    QCOMPARE(s.areaInnerWidth(), 19140.f);
    QCOMPARE(s.areaInnerHeight(), 14360.f);
    s.pictureLeft = startLeft;
    s.pictureTop = startTop;
    QVERIFY(!g.mouseDown(true));
    g.mouseMove(1000, 1000); // records the reference point
    g.mouseMove(1000 + moveX, 1000 + moveY);
    QTEST(s.pictureLeft, "left");
    QTEST(s.pictureTop, "top");
}

void TestViewerGeometry::panStepsOnEverySecondMove()
{
    ViewerGeometry g = fresh();
    g.showNewPicture(30000, 24000);
    g.Form_Resize();
    const ViewerLayout& s = g.layout();
    // Hovering keeps the reference point; the first drag step is measured from it.
    g.mouseMove(500, 500);
    QVERIFY(s.panPhase);
    g.mouseDown(true);
    g.mouseMove(400, 400); // PanPhase was set: applied
    QCOMPARE(s.pictureLeft, -100.f);
    g.mouseMove(300, 300); // only recorded
    QCOMPARE(s.pictureLeft, -100.f);
    g.mouseMove(200, 200);
    QCOMPARE(s.pictureLeft, -200.f);
    QCOMPARE(s.pictureTop, -200.f);
    g.mouseUp();
    g.mouseMove(300, 300);
    g.mouseMove(0, 0);
    QCOMPARE(s.pictureLeft, -200.f);
    // Any other button asks for the pop-up menu and does not drag.
    QVERIFY(g.mouseDown(false));
    QVERIFY(!s.dragging);
}

void TestViewerGeometry::pointerFollowsPressAndRelease()
{
    ViewerGeometry big = fresh();
    big.showNewPicture(30000, 24000);
    big.mouseDown(true);
    QCOMPARE(big.layout().pointer, ViewerPointer::HandDown);
    big.mouseUp();
    QCOMPARE(big.layout().pointer, ViewerPointer::HandUp);

    ViewerGeometry small = fresh();
    small.showNewPicture(3000, 3000);
    small.mouseDown(true);
    QCOMPARE(small.layout().pointer, ViewerPointer::Default);
    small.mouseUp();
    QCOMPARE(small.layout().pointer, ViewerPointer::Default);
}

void TestViewerGeometry::minimizedRunsOnlyStretchAndFit_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<float>("W");
    QTest::addColumn<float>("H");
    QTest::newRow("minimized: the size stays") << true << 9000.f << 9000.f;
    // Rule A sees the stretched 2000 x 1500 before B restores the natural size.
    QTest::newRow("normal: sized to the stretched box") << false << 3495.f << 2020.f;
}

void TestViewerGeometry::minimizedRunsOnlyStretchAndFit()
{
    QFETCH(bool, minimized);
    ViewerGeometry g = fresh();
    ViewerLayout& s = g.layout();
    s.width = 9000;
    s.height = 9000;
    g.setPicture(4000, 3000);
    // A stretched picture without a fit in force returns to its natural size.
    s.stretch = true;
    s.pictureWidth = 2000;
    s.pictureHeight = 1500;
    s.pictureLeft = 77;
    s.minimized = minimized;
    g.Form_Resize();
    QTEST(s.width, "W");
    QCOMPARE(s.stretch, false);
    QCOMPARE(s.pictureWidth, 4000.f);
    QCOMPARE(s.pictureLeft, minimized ? 77.f : 0.f);
    QTEST(s.height, "H");

    // Step C fits a too-big picture even while minimized.
    ViewerGeometry h = fresh(0, 0, true);
    h.layout().minimized = minimized;
    h.setPicture(30000, 24000);
    h.Form_Resize();
    QVERIFY(h.layout().stretch);
    QCOMPARE(h.layout().pictureHeight, h.layout().areaInnerHeight());
}

void TestViewerGeometry::autoFitToggle()
{
    ViewerGeometry g = fresh();
    g.showNewPicture(30000, 24000);
    g.Form_Resize();
    const ViewerLayout& s = g.layout();
    // On while too big: fitted at once, the window laid out around it.
    g.toggleAutoFit();
    QVERIFY(s.autoFitOn);
    QVERIFY(s.stretch);
    QVERIFY(s.pictureHeight < 15360 - 500);
    QVERIFY(qAbs(s.pictureWidth / s.pictureHeight - 1.25f) < 0.01f);
    QCOMPARE(s.width, s.pictureWidth + 200);
    // Off: natural size again, the window clamped to the screen.
    g.toggleAutoFit();
    QVERIFY(!s.autoFitOn);
    QVERIFY(!s.stretch);
    QCOMPARE(s.pictureWidth, 30000.f);
    QCOMPARE(s.width, 19200.f);
    QCOMPARE(s.height, 14860.f);
    QCOMPARE(s.pictureLeft, 0.f);

    // A picture that fits the screen: the toggle changes nothing of the window.
    ViewerGeometry m = fresh();
    m.showNewPicture(9000, 6000);
    m.Form_Resize();
    m.layout().autoCenterOn = false;
    m.layout().left = 15;
    const ViewerLayout before = m.layout();
    m.toggleAutoFit();
    m.toggleAutoFit();
    QCOMPARE(m.layout().width, before.width);
    QCOMPARE(m.layout().height, before.height);
    QCOMPARE(m.layout().left, 15.f);
    QCOMPARE(m.layout().pictureWidth, 9000.f);
}

void TestViewerGeometry::autoCenterToggle()
{
    ViewerGeometry g = fresh();
    ViewerLayout& s = g.layout();
    g.showNewPicture(9000, 6000);
    g.toggleAutoCenter(); // off: stays
    QVERIFY(!s.autoCenterOn);
    s.left = 300;
    s.top = 450;
    g.showNewPicture(3000, 3000);
    QCOMPARE(s.left, 300.f);
    QCOMPARE(s.top, 450.f);
    g.toggleAutoCenter(); // on: moved at once, size unchanged
    QVERIFY(s.autoCenterOn);
    QCOMPARE(s.width, 3495.f);
    QCOMPARE(s.left, 9600.f - 3495.f / 2);
    QCOMPARE(s.top, 7480.f - s.height / 2);
}

// A zoomed picture keeps its zoomed size through the user's resizing, Auto
// Fit on or not (fitting is for the fit view), until the zoom is left.
void TestViewerGeometry::zoomedSizeKeptByTheResizeRules()
{
    ViewerGeometry g = fresh(0, 0, true);
    g.showNewPicture(30000, 24000);
    g.Form_Resize();
    ViewerLayout& s = g.layout();
    QVERIFY(s.fitApplied);
    g.setZoomedSize(60000, 48000);
    g.setWidth(12000);
    g.setHeight(9000);
    QCOMPARE(s.pictureWidth, 60000.f);
    QCOMPARE(s.pictureHeight, 48000.f);
    QCOMPARE(s.width, 12000.f);
    // Zoomed out below the window: it is narrowed to the picture as at fit.
    g.setZoomedSize(3000, 2400);
    g.setWidth(12001);
    QCOMPARE(s.width, 3495.f);
    QCOMPARE(s.pictureWidth, 3000.f);
    // Left: natural size, and a too-big one is fitted again at the next resize.
    g.setZoomedSize(60000, 48000);
    g.leaveZoom();
    QCOMPARE(s.pictureWidth, 30000.f);
    g.setWidth(12002);
    QVERIFY(s.fitApplied);
    QVERIFY(s.pictureWidth < 30000.f);
}

// The user's own resizing runs the same rules (a 9000 x 6000 picture).
void TestViewerGeometry::userResizeFollowsRules_data()
{
    QTest::addColumn<float>("newW");
    QTest::addColumn<float>("newH");
    QTest::addColumn<float>("W");
    QTest::addColumn<float>("H");
    QTest::addColumn<mf::ViewerPointer>("pointer");
    QTest::newRow("wider: narrowed back") << 15000.f << 6520.f << 9200.f << 6520.f << ViewerPointer::Default;
    QTest::newRow("taller: shortened back") << 9200.f << 12000.f << 9200.f << 6520.f << ViewerPointer::Default;
    QTest::newRow("smaller: overflows") << 5000.f << 4000.f << 5000.f << 4000.f << ViewerPointer::HandUp;
    QTest::newRow("too narrow: 3495") << 1000.f << 4000.f << 3495.f << 4000.f << ViewerPointer::HandUp;
}

void TestViewerGeometry::userResizeFollowsRules()
{
    ViewerGeometry g = fresh();
    g.showNewPicture(9000, 6000);
    g.Form_Resize();
    ViewerLayout& s = g.layout();
    s.width = 0;
    QFETCH(float, newW);
    QFETCH(float, newH);
    s.height = newH;
    g.setWidth(newW);
    QTEST(s.width, "W");
    QTEST(s.height, "H");
    QTEST(s.pointer, "pointer");
    QCOMPARE(s.areaWidth, s.innerWidth() - 30);
    QVERIFY(g.resizeRuns() < 100);
}

// Stepping from one picture to the next in an open viewer: the new picture
// starts at the viewing area's corner (or centred, when narrower), whatever
// place the previous one had (pannedTo, when not null), and a drag of (-100, -100) pans one that
// overflows the window.
void TestViewerGeometry::steppedPictureStartsAtTheEdge_data()
{
    QTest::addColumn<QSizeF>("before");
    QTest::addColumn<QPointF>("pannedTo");
    QTest::addColumn<QSizeF>("after");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("dragged");
    const QSizeF large(30000, 24000);
    const QSizeF small(600, 600);
    QTest::newRow("large after a small centred one")
        << small << QPointF() << large << QPointF(0, 0) << QPointF(-100, -100);
    QTest::newRow("large after a panned large one")
        << large << QPointF(-2000, -3000) << QSizeF(24000, 30000) << QPointF(0, 0) << QPointF(-100, -100);
    // (3495 - 30) / 2 - 300; a picture that fits is not dragged.
    QTest::newRow("small after a panned large one")
        << large << QPointF(-2000, -3000) << small << QPointF(1432.5, 0) << QPointF(1432.5, 0);
}

void TestViewerGeometry::steppedPictureStartsAtTheEdge()
{
    QFETCH(QSizeF, before);
    QFETCH(QPointF, pannedTo);
    QFETCH(QSizeF, after);
    ViewerGeometry g = fresh();
    g.showNewPicture(float(before.width()), float(before.height()));
    ViewerLayout& s = g.layout();
    if (!pannedTo.isNull()) {
        s.pictureLeft = float(pannedTo.x());
        s.pictureTop = float(pannedTo.y());
    }
    g.showNewPicture(float(after.width()), float(after.height()));
    QTEST(QPointF(s.pictureLeft, s.pictureTop), "start");
    g.mouseDown(true);
    g.mouseMove(0, 0);
    g.mouseMove(-100, -100);
    g.mouseUp();
    QTEST(QPointF(s.pictureLeft, s.pictureTop), "dragged");
}

QTEST_APPLESS_MAIN(TestViewerGeometry)
#include "tst_viewergeometry.moc"
