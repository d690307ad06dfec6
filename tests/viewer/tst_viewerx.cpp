// The viewer's zoom and the slideshow in the real windows on a real X server,
// driven from outside by xdotool and read back from the server's screen: the
// picture pixel under the pointer stays under it as the wheel zooms, keys zoom
// around the middle, a drag pans the zoomed picture, and pixels show sharp
// above 400 %; the slideshow advances by itself, skips a damaged file with a
// note, pauses, steps, stops at the end and ends.
#include "common/MainWindowFixture.h"

#include "core/Twips.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"
#include "viewer/frmSlideshow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace mf;

namespace {

// Every pixel names its own place: red and green the low bytes of x and y,
// blue their high bits; but for a patch of black and white squares (a pixel
// each) at kChecker, which shows whether pixels are blended or sharp.
const QRect kChecker(470, 320, 20, 20);

QImage placeCoded(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         kChecker.contains(x, y) ? ((x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                                 : qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)));
    return img;
}

QPointF placeOf(QRgb c)
{
    return QPointF((qBlue(c) >> 4) * 256 + qRed(c), (qBlue(c) & 15) * 256 + qGreen(c));
}

// The picture pixel the X server's screen shows at a point.
QPointF shownAt(const QPoint& global)
{
    QApplication::processEvents();
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return placeOf(img.pixel(0, 0));
}

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

struct Fixture : test::MainWindowFixture {
    frmDisplay* viewer = nullptr;

    bool open(QSize size)
    {
        desk.screen = QSize(1280, 1024) * kTwipsPerPixel;
        const QString folder = sandbox.makeDir(QStringLiteral("pics")) + QLatin1Char('/');
        if (!placeCoded(size).save(folder + QStringLiteral("coded.png")))
            return false;
        MainWindowFixture::open();
        test::showFolder(*w, folder);
        w->setCurrentRow(0, true);
        w->PreviewFile();
        if (!test::previewSettled(*w))
            return false;
        w->findChild<QToolButton*>(QStringLiteral("cmdView"))->click();
        viewer = w->findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
        return viewer && QTest::qWaitForWindowExposed(viewer);
    }

    // Waits until the view at this scale is on the screen as made for it.
    bool settledAt(double scale)
    {
        return QTest::qWaitFor(
            [&] {
                QApplication::processEvents();
                return viewer->zoom().scale() == scale && !viewer->zoom().atFit() &&
                       viewer->Picture2->paintedFromRender();
            },
            10000);
    }

    QPoint global(QPointF inArea) const { return viewer->viewingArea()->mapToGlobal(inArea.toPoint()); }
};

#define CLOSE_TO(a, b, within)                                                                                         \
    QVERIFY2(qAbs((a).x() - (b).x()) <= (within) && qAbs((a).y() - (b).y()) <= (within),                               \
             qPrintable(QStringLiteral("%1,%2 is not %3,%4").arg((a).x()).arg((a).y()).arg((b).x()).arg((b).y())))

} // namespace

class TestViewerX : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wheelZoomsAroundThePointer();
    void keysZoomAroundTheMiddleAndDragPans();
    void slideshowAdvancesPausesAndEnds();
};

void TestViewerX::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X server (run-under-xvfb.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is not installed: run scripts/setup --test");
}

void TestViewerX::wheelZoomsAroundThePointer()
{
    Fixture f;
    QVERIFY(f.open(QSize(1000, 700)));
    const QPoint pointer = f.global(QPointF(300, 200));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())}));
    QVERIFY(QTest::qWaitFor([&] { return QCursor::pos() == pointer; }, 5000));
    const QPointF under = shownAt(pointer);
    CLOSE_TO(under, QPointF(300, 200), 1);
    // The wheel alone leaves a picture the window holds whole as it is.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    QTest::qWait(200); // nothing is to happen; a short look that it did not
    QVERIFY(f.viewer->zoom().atFit());
    // With Ctrl it zooms in, step by step, then out, around the pointer.
    for (const auto& [button, scale] : {std::pair{"4", 1.5}, {"4", 2.0}, {"4", 3.0}, {"5", 2.0}}) {
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                         QString::fromLatin1(button), QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        QVERIFY2(f.settledAt(scale), qPrintable(QString::number(f.viewer->zoom().scale())));
        CLOSE_TO(shownAt(pointer), under, 1);
        // The neighbourhood is magnified by the scale.
        const QPointF right = shownAt(pointer + QPoint(40, 0));
        QVERIFY2(qAbs(right.x() - under.x() - 40 / scale) <= 1.5, qPrintable(QString::number(right.x())));
    }
    // Larger than the window, the wheel alone zooms too.
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("4")}));
    QVERIFY(f.settledAt(3.0));
    CLOSE_TO(shownAt(pointer), under, 1);
}

void TestViewerX::keysZoomAroundTheMiddleAndDragPans()
{
    Fixture f;
    QVERIFY(f.open(QSize(1000, 700)));
    QWidget* area = f.viewer->viewingArea();
    const QPoint middle = f.global(QPointF(area->width() / 2.0, area->height() / 2.0));
    const QPointF under = shownAt(middle);
    const QString window = QString::number(f.viewer->winId());
    for (const auto& step : {std::pair{"plus", 1.5}, {"plus", 2.0}, {"plus", 3.0}, {"plus", 4.0}, {"plus", 6.0}}) {
        const char* key = step.first;
        const double scale = step.second;
        // Made ahead while the view rests, the step's view is there the moment the key arrives.
        QVERIFY(QTest::qWaitFor([&] { return !f.viewer->isPreparingZoom(); }, 10000));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QString::fromLatin1(key)}));
        QVERIFY(QTest::qWaitFor([&] { return f.viewer->zoom().scale() == scale; }, 10000));
        QVERIFY(f.viewer->Picture2->zoomRenderer().find(f.viewer->zoom().frame(), f.viewer->devicePixelRatioF()));
        QVERIFY2(f.settledAt(scale), qPrintable(QString::number(f.viewer->zoom().scale())));
        CLOSE_TO(shownAt(middle), under, 1);
    }
    // At 600 % each pixel of the checker is a square of black or white, with no blend between.
    const QPointF patch = QPointF(kChecker.topLeft() + QPoint(5, 5)) - under;
    const QPoint corner = middle + (patch * 6).toPoint();
    const QImage block = QGuiApplication::primaryScreen()->grabWindow(0, corner.x(), corner.y(), 48, 48).toImage();
    int black = 0, white = 0, between = 0;
    for (int y = 0; y < block.height(); ++y) {
        for (int x = 0; x < block.width(); ++x) {
            const int grey = qGray(block.pixel(x, y));
            (grey < 8 ? black : grey > 247 ? white : between)++;
        }
    }
    QVERIFY2(black > 0 && white > 0 && between == 0,
             qPrintable(QStringLiteral("%1 %2 %3").arg(black).arg(white).arg(between)));
    // A drag carries the picture with the pointer.
    const QPoint from = f.global(QPointF(200, 150));
    const QPointF grabbed = shownAt(from);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(xdotool(
            {QStringLiteral("mousemove"), QString::number(from.x() + 30 * i), QString::number(from.y() + 20 * i)}));
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QPoint to = from + QPoint(120, 80);
    QVERIFY(QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            return f.viewer->Picture2->paintedFromRender() && (shownAt(to) - grabbed).manhattanLength() <= 2;
        },
        10000));
    // 0 goes back to fit: the picture at its own size again.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("0")}));
    QVERIFY(QTest::qWaitFor([&] { return f.viewer->zoom().atFit(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return (shownAt(middle) - under).manhattanLength() <= 2; }, 5000));
}

// The colour the middle of the screen shows.
QRgb middleOfScreen()
{
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint c = screen->geometry().center();
    return screen->grabWindow(0, c.x(), c.y(), 1, 1).toImage().pixel(0, 0) & 0xFFFFFF;
}

void TestViewerX::slideshowAdvancesPausesAndEnds()
{
    test::MainWindowFixture f;
    const QString folder = f.sandbox.makeDir(QStringLiteral("show")) + QLatin1Char('/');
    const QList<QRgb> colours{0xC81E1E, 0x1EB428, 0x1E28C8};
    f.sandbox.writePicture(QStringLiteral("show/a.bmp"), QSize(600, 400), QColor(colours[0]));
    f.sandbox.writePicture(QStringLiteral("show/b.bmp"), QSize(600, 400), QColor(colours[1]));
    QFile broken(folder + QStringLiteral("c-broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'));
    broken.close();
    f.sandbox.writePicture(QStringLiteral("show/d.bmp"), QSize(600, 400), QColor(colours[2]));
    f.settings.setSlideshow(1, false, false);
    f.open();
    test::showFolder(*f.w, folder);
    f.w->setCurrentRow(0, true);
    f.w->findChild<QAction*>(QStringLiteral("mnuTools_Slideshow"))->trigger();
    QPointer<frmSlideshow> show = f.w->findChild<frmSlideshow*>(QStringLiteral("frmSlideshow"));
    QVERIFY(show);
    QVERIFY(QTest::qWaitForWindowExposed(show));
    QCOMPARE(show->geometry(), QGuiApplication::primaryScreen()->geometry());
    QVERIFY(QTest::qWaitFor([&] { return middleOfScreen() == colours[0]; }, 10000));
    // On by itself after a second: b, then past the damaged file (a note, no box) to d.
    QElapsedTimer shown;
    shown.start();
    QVERIFY(QTest::qWaitFor([&] { return middleOfScreen() == colours[1]; }, 10000));
    QVERIFY2(shown.elapsed() >= 500, qPrintable(QString::number(shown.elapsed())));
    QVERIFY(QTest::qWaitFor([&] { return middleOfScreen() == colours[2]; }, 10000));
    QVERIFY2(show->note().startsWith(QStringLiteral("Skipped c-broken.png")), qPrintable(show->note()));
    QVERIFY(f.msgs.shown.isEmpty());
    // Not looping: it stops at the last picture, and says so.
    QVERIFY(QTest::qWaitFor([&] { return show->note() == QStringLiteral("End of the slideshow"); }, 10000));
    QCOMPARE(middleOfScreen(), colours[2]);
    // The arrows step (Left back to b, past the file skipped, decoded ahead:
    // on the screen at once).
    const QString window = QString::number(show->winId());
    QVERIFY(QTest::qWaitFor([&] { return show->prefetch().isIdle() && show->prefetch().heldCount() > 0; }, 10000));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Left")}));
    QVERIFY(QTest::qWaitFor([&] { return middleOfScreen() == colours[1]; }, 10000));
    QVERIFY(!show->loader().isPending());
    // Space pauses: b stays for more than the show's second, then goes on.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("space")}));
    QVERIFY(QTest::qWaitFor([&] { return show->isPaused(); }, 5000));
    QTest::qWait(2500); // nothing is to happen: longer than two pictures' turn
    QCOMPARE(middleOfScreen(), colours[1]);
    QCOMPARE(show->note(), QStringLiteral("Paused"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("space")}));
    QVERIFY(QTest::qWaitFor([&] { return middleOfScreen() == colours[2]; }, 10000));
    // The seconds chosen are kept in the settings file; Escape ends the show.
    show->setSeconds(7);
    QCOMPARE(IniSettingsStore().slideshowSeconds(), 7);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Escape")}));
    QVERIFY(QTest::qWaitFor([&] { return show.isNull() || !show->isVisible(); }, 5000));
}

QTEST_MAIN(TestViewerX)
#include "tst_viewerx.moc"
