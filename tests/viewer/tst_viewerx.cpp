// The viewer's zoom in the real window on a real X server, driven from outside
// by xdotool and read back from the server's screen: the picture pixel under
// the pointer stays under it as the wheel zooms, keys zoom around the middle,
// a drag pans the zoomed picture, and pixels show sharp above 400 %.
#include "common/MainWindowFixture.h"

#include "core/Twips.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QApplication>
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
    for (const auto& [key, scale] :
         {std::pair{"plus", 1.5}, {"plus", 2.0}, {"plus", 3.0}, {"plus", 4.0}, {"plus", 6.0}}) {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QString::fromLatin1(key)}));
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

QTEST_MAIN(TestViewerX)
#include "tst_viewerx.moc"
