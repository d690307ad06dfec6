// The zoom's arithmetic (steps, zoom around a point, pan, the part in view)
// and the views made from it: where each picture pixel lands, smooth or sharp.
#include "viewer/ViewerZoom.h"
#include "viewer/ZoomRenderer.h"

#include <QPainter>

#include <QTest>
#include <atomic>
#include <memory>

using namespace mf;

namespace {

ViewerZoom zoomOf(QSize natural, QSize viewport, double scale, QPointF origin)
{
    ViewerZoom z;
    z.setPicture(natural);
    z.setViewport(viewport);
    z.leaveFit(scale, origin);
    return z;
}

// Each pixel's colour tells its place: red is x, green is y.
QImage ramp(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         qRgb(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1), 0));
    return img;
}

// A drawing of black and white squares, eight a side at any size, that
// counts how often it is drawn.
class CheckerDrawing : public VectorSource {
public:
    mutable std::atomic<int> drawn{0};
    QImage render(const QSize& size) const override
    {
        ++drawn;
        QImage img(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                img.setPixel(x, y, (x * 8 / size.width() + y * 8 / size.height()) % 2 ? 0xFFFFFFFF : 0xFF000000);
        return img;
    }
    bool paint(QPainter&, const QRectF&) const override { return false; }
    QByteArray originalBytes() const override { return {}; }
    QString mimeType() const override { return {}; }
};

int blended(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) > 8 && qGray(img.pixel(x, y)) < 247;
    return n;
}

} // namespace

class TestViewerZoom : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void zoomAroundKeepsThePointUnderTheAnchor_data();
    void zoomAroundKeepsThePointUnderTheAnchor();
    void panAndResizeHoldTheView();
    void visibleSource_data();
    void visibleSource();
    void renderPlacesEveryPixel_data();
    void renderPlacesEveryPixel();
    void renderIsSmoothUpToFourTimesAndSharpAbove();
    void drawingDrawnAtTheZoomedSizeOncePerScale();
};

void TestViewerZoom::steps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("1:1") << 1.0 << 1.5 << 2.0 / 3;
    QTest::newRow("between steps (a fit)") << 0.3 << 1.0 / 3 << 0.25;
    QTest::newRow("a step read back inexactly") << 2.0000001 << 3.0 << 1.5;
    QTest::newRow("the largest") << 32.0 << 32.0 << 24.0;
    QTest::newRow("the smallest") << 1.0 / 32 << 1.0 / 24 << 1.0 / 32;
    QTest::newRow("beyond the largest") << 50.0 << 32.0 << 32.0;
}

void TestViewerZoom::steps()
{
    QFETCH(double, from);
    QTEST(ViewerZoom::stepIn(from), "in");
    QTEST(ViewerZoom::stepOut(from), "out");
}

// The picture pixel under the anchor before a zoom is under it after, unless
// the picture would leave the viewport uncovered (held to the edge) or
// becomes smaller than it (centred).
void TestViewerZoom::zoomAroundKeepsThePointUnderTheAnchor_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<double>("to");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QPointF>("newOrigin");
    // A 1000 x 800 picture in a 400 x 300 viewport.
    QTest::newRow("in, mid view") << 1.0 << QPointF(-300, -250) << 2.0 << QPointF(100, 200) << true
                                  << QPointF(-700, -700);
    QTest::newRow("out, mid view") << 2.0 << QPointF(-700, -700) << 1.0 << QPointF(100, 200) << true
                                   << QPointF(-300, -250);
    QTest::newRow("in at the corner") << 1.0 << QPointF(0, 0) << 4.0 << QPointF(0, 0) << true << QPointF(0, 0);
    QTest::newRow("out past the edge is held")
        << 1.0 << QPointF(-590, -490) << 0.5 << QPointF(10, 10) << false << QPointF(-100, -100);
    QTest::newRow("out below the viewport centres")
        << 1.0 << QPointF(-300, -250) << 0.25 << QPointF(50, 50) << false << QPointF(75, 50);
    QTest::newRow("from a fit smaller than the view")
        << 0.25 << QPointF(75, 50) << 1.0 << QPointF(200, 150) << true << QPointF(-300, -250);
}

void TestViewerZoom::zoomAroundKeepsThePointUnderTheAnchor()
{
    QFETCH(double, scale);
    QFETCH(QPointF, origin);
    QFETCH(double, to);
    QFETCH(QPointF, anchor);
    ViewerZoom z = zoomOf(QSize(1000, 800), QSize(400, 300), scale, origin);
    const QPointF under = z.toPicture(anchor);
    z.zoomAround(to, anchor);
    QCOMPARE(z.scale(), to);
    QVERIFY(!z.atFit());
    QTEST(z.frame().origin, "newOrigin");
    QFETCH(bool, kept);
    QCOMPARE(z.toPicture(anchor) == under, kept);
}

void TestViewerZoom::panAndResizeHoldTheView()
{
    ViewerZoom z = zoomOf(QSize(1000, 800), QSize(400, 300), 1, QPointF(-300, -250));
    z.panBy(QPointF(100, -1000)); // down past the bottom edge: held there
    QCOMPARE(z.frame().origin, QPointF(-200, -500));
    z.panBy(QPointF(500, 0));
    QCOMPARE(z.frame().origin, QPointF(0, -500));
    QVERIFY(z.pannable());
    // A larger viewport keeps the picture point at its centre, held at the edge.
    z.zoomAround(1, QPointF(0, 0));
    z.panBy(QPointF(-300, 200));
    const QPointF centre = z.toPicture(QPointF(200, 150));
    z.setViewport(QSize(600, 500));
    QCOMPARE(z.toPicture(QPointF(300, 250)), centre);
    z.setViewport(QSize(2000, 1000));
    QCOMPARE(z.frame().origin, QPointF(500, 100));
    QVERIFY(!z.pannable());
    // The whole picture in the viewport, never enlarged.
    QCOMPARE(z.fitScale(), 1.0);
    z.setViewport(QSize(500, 200));
    QCOMPARE(z.fitScale(), 0.25);
}

void TestViewerZoom::visibleSource_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QRectF>("source");
    QTest::newRow("1:1, inside") << 1.0 << QPointF(-300, -250) << QRectF(300, 250, 400, 300);
    QTest::newRow("4:1 at the corner") << 4.0 << QPointF(0, 0) << QRectF(0, 0, 100, 75);
    QTest::newRow("the whole, centred") << 0.25 << QPointF(0, 0) << QRectF(0, 0, 1000, 800);
    QTest::newRow("fractional") << 3.0 << QPointF(-1.5, -3) << QRectF(0.5, 1, 400 / 3.0, 100);
}

void TestViewerZoom::visibleSource()
{
    QFETCH(double, scale);
    QFETCH(QPointF, origin);
    ViewerZoom z = zoomOf(QSize(1000, 800), QSize(400, 300), scale, origin);
    z.zoomAround(scale, QPointF()); // held
    QFETCH(QRectF, source);
    const QRectF got = z.visibleSource();
    const auto near = [](double a, double b) { return qAbs(a - b) < 1e-9; };
    QVERIFY2(
        near(got.left(), source.left()) && near(got.top(), source.top()) && near(got.width(), source.width()) &&
            near(got.height(), source.height()),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height())));
}

// A render covers exactly the picture's part of the viewport, and the pixel
// of the ramp at each device pixel is the one the frame puts there.
void TestViewerZoom::renderPlacesEveryPixel_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<double>("dpr");
    QTest::newRow("1:1 panned") << 1.0 << QPointF(-37, -12) << 1.0;
    QTest::newRow("3:1 fractional place") << 3.0 << QPointF(-100.5, -41.25) << 1.0;
    QTest::newRow("8:1 sharp") << 8.0 << QPointF(-400, -300) << 1.0;
    QTest::newRow("8:1 sharp at scale 2") << 8.0 << QPointF(-400, -300) << 2.0;
    QTest::newRow("smaller than the view") << 0.5 << QPointF(60, 70) << 1.0;
    QTest::newRow("2:1 at scale 2") << 2.0 << QPointF(-50, -20) << 2.0;
}

void TestViewerZoom::renderPlacesEveryPixel()
{
    QFETCH(double, scale);
    QFETCH(QPointF, origin);
    QFETCH(double, dpr);
    const QSize natural(256, 256);
    const Picture picture(PictureKind::Raster, ramp(natural), natural);
    const ZoomFrame frame{scale, origin, QSize(300, 200)};
    const ZoomRender r = ZoomRenderer::render(picture, frame, dpr);
    QVERIFY(!r.isNull());
    const QRect expected = QRectF(origin * dpr, QSizeF(natural) * scale * dpr)
                               .toAlignedRect()
                               .intersected(QRect(QPoint(), frame.viewport * dpr));
    QCOMPARE(QRect(r.at, r.image.size()), expected);
    // Sampled across the render: red and green name the source pixel (within one).
    for (int y = 1; y < r.image.height() - 1; y += 17) {
        for (int x = 1; x < r.image.width() - 1; x += 13) {
            const QPointF source = ((QPointF(r.at + QPoint(x, y)) + QPointF(0.5, 0.5)) / dpr - origin) / scale;
            const QRgb c = r.image.pixel(x, y);
            QVERIFY2(qAbs(qRed(c) - source.x()) <= 2.5 && qAbs(qGreen(c) - source.y()) <= 2.5,
                     qPrintable(QStringLiteral("device %1,%2 shows %3,%4 for %5,%6")
                                    .arg(x)
                                    .arg(y)
                                    .arg(qRed(c))
                                    .arg(qGreen(c))
                                    .arg(source.x())
                                    .arg(source.y())));
        }
    }
}

// Up to 400 % the pixels blend into each other; above, each is a square of
// one colour.
void TestViewerZoom::renderIsSmoothUpToFourTimesAndSharpAbove()
{
    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const Picture picture(PictureKind::Raster, checker, checker.size());
    const auto greys = [&](double scale) {
        const ZoomRender r = ZoomRenderer::render(picture, ZoomFrame{scale, QPointF(), QSize(100, 100)}, 1);
        int between = 0;
        for (int y = 0; y < r.image.height(); ++y)
            for (int x = 0; x < r.image.width(); ++x)
                between += qGray(r.image.pixel(x, y)) > 20 && qGray(r.image.pixel(x, y)) < 235;
        return between;
    };
    QVERIFY(greys(4) > 100);
    QCOMPARE(greys(6), 0);
}

// A drawing zoomed to 300 % is drawn at that size (its edges stay edges, at
// a scale where a picture's pixels would blend), and once for every view at
// that scale.
void TestViewerZoom::drawingDrawnAtTheZoomedSizeOncePerScale()
{
    auto drawing = std::make_shared<CheckerDrawing>();
    const Picture picture(drawing, QSize(100, 100), drawing->render(QSize(100, 100)));
    drawing->drawn = 0;
    ZoomDrawings drawings;
    const ZoomRender first =
        ZoomRenderer::render(picture, ZoomFrame{3, QPointF(-50, -40), QSize(200, 150)}, 1, &drawings);
    QCOMPARE(first.image.size(), QSize(200, 150));
    QCOMPARE(blended(first.image), 0);
    QCOMPARE(drawing->drawn.load(), 1);
    ZoomRenderer::render(picture, ZoomFrame{3, QPointF(-90, -10), QSize(200, 150)}, 1, &drawings);
    QCOMPARE(drawing->drawn.load(), 1);
    ZoomRenderer::render(picture, ZoomFrame{2, QPointF(0, 0), QSize(200, 150)}, 1, &drawings);
    QCOMPARE(drawing->drawn.load(), 2);
}

QTEST_MAIN(TestViewerZoom)
#include "tst_viewerzoom.moc"
