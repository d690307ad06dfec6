// What the metafile helper draws: text placed by fonts' height and width
// fields and by spacing arrays, arcs and pies in each direction, abutting
// fills, hatches and flood fills. Each case is a metafile written here and
// rendered in-process at thumbnail, preview and printer sizes.

#include "WmfFixture.h"
#include "WmfRenderer.h"
#include "WmfText.h"

#include <QGuiApplication>
#include <QtTest>

using namespace mf;
using mf::test::wmfColor;
using mf::test::wmfWords;
using mf::test::WmfWriter;

namespace {

constexpr int kW = 200, kH = 100; // every fixture's frame, in pixels at natural size

// Function numbers of the records the fixtures use.
enum : int {
    SetBkMode = 0x0102,
    SetTextAlign = 0x012E,
    SelectObject = 0x012D,
    SetTextColor = 0x0209,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    CreatePen = 0x02FA,
    CreateFont = 0x02FB,
    CreateBrush = 0x02FC,
    Polygon = 0x0324,
    Rectangle = 0x041B,
    SetPixel = 0x041F,
    TextOut = 0x0521,
    ExtFloodFill = 0x0548,
    Arc = 0x0817,
    Pie = 0x081A,
    ExtTextOut = 0x0A32,
};

// A writer with the frame's window set and the background transparent. A
// flipped window's logical y runs up the page.
WmfWriter start(bool flipped = false)
{
    WmfWriter w;
    w.record(SetWindowOrg, wmfWords({flipped ? kH : 0, 0}));
    w.record(SetWindowExt, wmfWords({flipped ? -kH : kH, kW}));
    w.record(SetBkMode, wmfWords({1}));
    // White pixels in two corners: the drawing spans the frame.
    w.record(SetPixel, wmfColor(Qt::white) + wmfWords({0, 0}));
    w.record(SetPixel, wmfColor(Qt::white) + wmfWords({kH - 1, kW - 1}));
    return w;
}

QByteArray finish(WmfWriter& w, int objects)
{
    return w.finish(QRect(0, 0, kW, kH), 96, objects);
}

void pen(WmfWriter& w, int style, QColor c, int width = 1)
{
    w.record(CreatePen, wmfWords({style, width, 0}) + wmfColor(c));
}
void brush(WmfWriter& w, int style, QColor c, int hatch = 0)
{
    w.record(CreateBrush, wmfWords({style}) + wmfColor(c) + wmfWords({hatch}));
}
void font(WmfWriter& w, int height, int width, const char* face = "Arial")
{
    QByteArray f = wmfWords({height, width, 0, 0, 400});
    f += QByteArray(8, '\0'); // italic .. pitch and family; character set 0
    QByteArray name(face);
    name.resize(32, '\0');
    w.record(CreateFont, f + name);
}
QByteArray padded(QByteArray s)
{
    if (s.size() % 2)
        s += '\0';
    return s;
}

QImage render(const QByteArray& wmf, QSize size)
{
    const wmf::RenderResult r = wmf::WmfRenderer::render(wmf, size, std::chrono::seconds(20));
    return r.image.convertToFormat(QImage::Format_RGB32);
}

bool dark(QRgb c)
{
    return qGray(c) < 128;
}

// Columns of the area holding dark pixels, as runs [first, last].
QList<QPair<int, int>> inkRuns(const QImage& img, QRect area, bool columns)
{
    area &= img.rect();
    QList<QPair<int, int>> runs;
    const int from = columns ? area.left() : area.top(), to = columns ? area.right() : area.bottom();
    int runStart = -1;
    for (int i = from; i <= to + 1; ++i) {
        bool ink = false;
        if (i <= to) {
            for (int j = columns ? area.top() : area.left(); j <= (columns ? area.bottom() : area.right()) && !ink; ++j)
                ink = dark(columns ? img.pixel(i, j) : img.pixel(j, i));
        }
        if (ink && runStart < 0)
            runStart = i;
        if (!ink && runStart >= 0) {
            runs.append({runStart, i - 1});
            runStart = -1;
        }
    }
    return runs;
}

QRect inkBounds(const QImage& img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (dark(img.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
    return r;
}

void addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("thumbnail") << QSize(96, 48);
    QTest::newRow("preview") << QSize(733, 367);
    QTest::newRow("printer") << QSize(2480, 1240);
}

} // namespace

class TestWmfDrawing : public QObject {
    Q_OBJECT

private slots:
    void spacingArrayPlacesEachGlyph_data() { addSizes(); }
    void spacingArrayPlacesEachGlyph();
    void fontWidthNarrowsAndWidensGlyphs();
    void positiveHeightIsTheCellHeight();
    void alignmentPlacesTheString_data();
    void alignmentPlacesTheString();
    void charactersDecodeByCharacterSet_data();
    void charactersDecodeByCharacterSet();

    void pieFillsItsQuadrant_data();
    void pieFillsItsQuadrant();
    void arcRunsCounterClockwise();

    void abuttingBandsLeaveNoSeams_data() { addSizes(); }
    void abuttingBandsLeaveNoSeams();
    void hatchKeepsItsRepeatAtEverySize();
    void floodFillFillsTheBoundedArea();
};

void TestWmfDrawing::spacingArrayPlacesEachGlyph()
{
    // Four narrow glyphs 40 units apart from x = 20: each starts one advance
    // after the one before, whatever its own width.
    QFETCH(QSize, size);
    WmfWriter w = start();
    font(w, -30, 0);
    w.record(SelectObject, wmfWords({0}));
    w.record(SetTextAlign, wmfWords({24})); // baseline
    const QByteArray text("llll");
    w.record(ExtTextOut, wmfWords({60, 20, int(text.size()), 0}) + padded(text) + wmfWords({40, 40, 40, 40}));
    const QImage img = render(finish(w, 1), size);
    const double k = double(size.width()) / kW;
    const auto runs = inkRuns(img, img.rect(), true);
    QCOMPARE(runs.size(), 4);
    for (int i = 1; i < 4; ++i)
        QVERIFY2(
            std::abs(runs[i].first - runs[i - 1].first - 40 * k) <= 1 + 0.02 * 40 * k,
            qPrintable(
                QStringLiteral("glyph %1 at %2, previous at %3").arg(i).arg(runs[i].first).arg(runs[i - 1].first)));
    QVERIFY(std::abs(runs[0].first - 20 * k) <= 4 * k + 1); // within the glyph's side bearing
}

void TestWmfDrawing::fontWidthNarrowsAndWidensGlyphs()
{
    // The same string with average widths of 8 and 24 units: three times as
    // long, as tall; a zero width keeps the font's own proportions, in between.
    auto extent = [](int width) {
        WmfWriter w = start();
        font(w, -40, width);
        w.record(SelectObject, wmfWords({0}));
        w.record(SetTextAlign, wmfWords({24}));
        const QByteArray text("HHH");
        w.record(TextOut, wmfWords({int(text.size())}) + padded(text) + wmfWords({70, 5}));
        return inkBounds(render(finish(w, 1), QSize(kW * 2, kH * 2)));
    };
    const QRect narrow = extent(8), wide = extent(24), own = extent(0);
    QVERIFY(!narrow.isEmpty());
    const double ratio = double(wide.width()) / narrow.width();
    QVERIFY2(ratio > 2.7 && ratio < 3.3, qPrintable(QString::number(ratio)));
    QVERIFY(std::abs(wide.height() - narrow.height()) <= 2);
    QVERIFY(own.width() > narrow.width() && own.width() < wide.width());
}

void TestWmfDrawing::positiveHeightIsTheCellHeight()
{
    // A positive height includes the internal leading: the capital is shorter.
    auto capital = [](int height) {
        WmfWriter w = start();
        font(w, height, 0);
        w.record(SelectObject, wmfWords({0}));
        w.record(SetTextAlign, wmfWords({24}));
        w.record(TextOut, wmfWords({1}) + padded("H") + wmfWords({80, 20}));
        return inkBounds(render(finish(w, 1), QSize(kW * 2, kH * 2))).height();
    };
    const double ratio = double(capital(60)) / capital(-60);
    QVERIFY2(ratio > 0.75 && ratio < 0.95, qPrintable(QString::number(ratio)));
}

void TestWmfDrawing::alignmentPlacesTheString_data()
{
    // Reference point (100, 50); what of the ink lies where.
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("left");   // ink's left edge, -1 when not checked
    QTest::addColumn<int>("right");  // ink's right edge
    QTest::addColumn<int>("top");    // ink's top
    QTest::addColumn<int>("bottom"); // ink's bottom (a capital stands on the baseline)
    QTest::newRow("left, baseline") << 24 << 100 << -1 << -1 << 50;
    QTest::newRow("right, baseline") << (24 | 2) << -1 << 100 << -1 << 50;
    QTest::newRow("centre, baseline") << (24 | 6) << 80 << 120 << -1 << 50;
    QTest::newRow("left, top") << 0 << 100 << -1 << 53 << -1;
    QTest::newRow("left, bottom") << 8 << 100 << -1 << -1 << 46;
}

void TestWmfDrawing::alignmentPlacesTheString()
{
    QFETCH(int, align);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    WmfWriter w = start();
    font(w, -20, 0);
    w.record(SelectObject, wmfWords({0}));
    w.record(SetTextAlign, wmfWords({align}));
    w.record(TextOut, wmfWords({4}) + padded("HHHH") + wmfWords({50, 100}));
    const QRect ink = inkBounds(render(finish(w, 1), QSize(kW * 4, kH * 4)));
    const QRectF at(ink.left() / 4.0, ink.top() / 4.0, ink.width() / 4.0, ink.height() / 4.0);
    const QString where =
        QStringLiteral("ink %1,%2 to %3,%4").arg(at.left()).arg(at.top()).arg(at.right()).arg(at.bottom());
    // A capital H is about 14 units tall at 20 and 4 x 14 units long; its
    // sides sit within 2 units of the string's ends.
    if (left >= 0 && right >= 0) // centred: about as much ink either side
        QVERIFY2(std::abs((at.left() + at.right()) / 2 - 100) < 1.5, qPrintable(where));
    else if (left >= 0)
        QVERIFY2(at.left() >= left && at.left() < left + 3, qPrintable(where));
    else if (right >= 0)
        QVERIFY2(at.right() <= right && at.right() > right - 3, qPrintable(where));
    if (top >= 0)
        QVERIFY2(at.top() >= top - 1 && at.top() < top + 4, qPrintable(where));
    if (bottom >= 0)
        QVERIFY2(std::abs(at.bottom() - bottom) < 2, qPrintable(where));
}

void TestWmfDrawing::charactersDecodeByCharacterSet_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("charset");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("text");
    QTest::newRow("ANSI") << QByteArray("\x80 \xe9") << 0 << "Arial" << QStringLiteral(u"\u20ac \u00e9");
    QTest::newRow("default") << QByteArray("\x93q\x94") << 1 << "Arial" << QStringLiteral(u"\u201cq\u201d");
    QTest::newRow("Cyrillic") << QByteArray("\xcc\xe8\xf0") << 204 << "Arial" << QStringLiteral(u"Мир");
    QTest::newRow("Greek") << QByteArray("\xe1\xe2") << 161 << "Arial" << QStringLiteral(u"αβ");
    QTest::newRow("East European") << QByteArray("\x8a\xf8") << 238 << "Arial" << QStringLiteral(u"Šř");
    QTest::newRow("Symbol") << QByteArray("a\xd6p-") << 2 << "Symbol" << QStringLiteral(u"α√π−");
    QTest::newRow("Symbol face, default set") << QByteArray("\xe5") << 1 << "Symbol" << QStringLiteral(u"∑");
    QTest::newRow("Wingdings") << QByteArray("J\x81") << 2 << "Wingdings" << QStringLiteral(u"☺①");
}

void TestWmfDrawing::charactersDecodeByCharacterSet()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, charset);
    QFETCH(QString, face);
    QFETCH(QString, text);
    QCOMPARE(wmf::decodeText(bytes.constData(), charset, face), text);
}

void TestWmfDrawing::pieFillsItsQuadrant_data()
{
    // A pie in the circle (50,0)-(150,100) from one radial direction to the
    // next, counter-clockwise on the page (logical y runs down): the filled
    // quadrants, as bits 1 upper right, 2 upper left, 4 lower left, 8 lower right.
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("quadrants");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("flipped");
    const QPoint right(150, 50), top(100, 0), left(50, 50), bottom(100, 100);
    const QList<QPair<const char*, QSize>> sizes = {
        {"thumbnail", QSize(96, 48)}, {"preview", QSize(733, 367)}, {"printer", QSize(2480, 1240)}};
    for (const auto& [name, size] : sizes) {
        QTest::addRow("right to top, %s", name) << right << top << 1 << size << false;
        QTest::addRow("top to left, %s", name) << top << left << 2 << size << false;
        QTest::addRow("left to bottom, %s", name) << left << bottom << 4 << size << false;
        QTest::addRow("bottom to right, %s", name) << bottom << right << 8 << size << false;
        QTest::addRow("top to right, %s", name) << top << right << (2 | 4 | 8) << size << false;
    }
    // Points off the circle count by their direction only.
    QTest::newRow("points off the circle") << QPoint(170, 50) << QPoint(100, -10) << 1 << QSize(400, 200) << false;
    // A window extent that flips y mirrors the page: counter-clockwise in the
    // logical space is clockwise on the picture.
    QTest::newRow("flipped window, right to top") << right << top << 8 << QSize(400, 200) << true;
    QTest::newRow("flipped window, top to right") << top << right << (1 | 2 | 4) << QSize(400, 200) << true;
}

void TestWmfDrawing::pieFillsItsQuadrant()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, quadrants);
    QFETCH(QSize, size);
    QFETCH(bool, flipped);
    WmfWriter w = start(flipped);
    pen(w, 5, Qt::black); // no outline
    w.record(SelectObject, wmfWords({0}));
    brush(w, 0, Qt::black);
    w.record(SelectObject, wmfWords({1}));
    w.record(Pie, wmfWords({to.y(), to.x(), from.y(), from.x(), 100, 150, 0, 50}));
    const QImage img = render(finish(w, 2), size);
    const double kx = double(size.width()) / kW, ky = double(size.height()) / kH;
    const QPointF probes[4] = {{125, 25}, {75, 25}, {75, 75}, {125, 75}};
    for (int q = 0; q < 4; ++q) {
        const bool filled = dark(img.pixel(int(probes[q].x() * kx), int(probes[q].y() * ky)));
        QVERIFY2(filled == bool(quadrants & (1 << q)), qPrintable(QStringLiteral("quadrant %1").arg(q + 1)));
    }
}

void TestWmfDrawing::arcRunsCounterClockwise()
{
    // A thick arc from the bottom to the right of the circle: the lower right
    // quarter of the outline, nothing of the other three.
    WmfWriter w = start();
    pen(w, 0, Qt::black, 6);
    w.record(SelectObject, wmfWords({0}));
    w.record(Arc, wmfWords({50, 150, 100, 100, 100, 150, 0, 50}));
    const QImage img = render(finish(w, 1), QSize(kW * 2, kH * 2));
    const double c = std::cos(M_PI / 4) * 50;
    auto onCircle = [&](double sx, double sy) {
        return dark(img.pixel(int((100 + sx * c) * 2), int((50 + sy * c) * 2)));
    };
    QVERIFY(onCircle(1, 1));
    QVERIFY(!onCircle(1, -1));
    QVERIFY(!onCircle(-1, -1));
    QVERIFY(!onCircle(-1, 1));
}

void TestWmfDrawing::abuttingBandsLeaveNoSeams()
{
    // 200 slanted bands, each its own polygon, edge to edge across the frame
    // in dark colours: no pixel between them may be lighter than the bands.
    QFETCH(QSize, size);
    WmfWriter w = start();
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    for (int i = 0; i < 200; ++i) {
        brush(w, 0, QColor(0, 0, 60 + (i % 2) * 40));
        w.record(SelectObject, wmfWords({1}));
        // Each band's edges lean by a fraction of a unit per band.
        const int x0 = i * 3 / 2 - 50, x1 = (i + 1) * 3 / 2 - 50;
        w.record(Polygon, wmfWords({4, x0, 0, x1, 0, x1 + 60, 100, x0 + 60, 100}));
        w.record(0x01F0, wmfWords({1})); // DELETEOBJECT
    }
    const QImage img = render(finish(w, 2), size);
    // The bands cover x from -50 + 60 * y / 100 to 250: inside that, all dark.
    int light = 0;
    for (int y = 1; y < img.height() - 1; ++y) {
        const double ly = (y + 0.5) * kH / img.height();
        const int fromX = int(std::ceil((-50 + 60 * ly / 100 + 2) * img.width() / kW));
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = std::max(1, fromX); x < img.width() - 1; ++x)
            if (qBlue(line[x]) > 110 || qRed(line[x]) > 10)
                ++light;
    }
    QCOMPARE(light, 0);
}

void TestWmfDrawing::hatchKeepsItsRepeatAtEverySize()
{
    // Vertical hatching over the frame: as many lines across it at every size.
    WmfWriter w = start();
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    brush(w, 2, Qt::black, 1); // hatched, vertical
    w.record(SelectObject, wmfWords({1}));
    w.record(Rectangle, wmfWords({100, 200, 0, 0}));
    const QByteArray wmf = finish(w, 2);
    QList<int> lines;
    for (const QSize size : {QSize(kW, kH), QSize(kW * 3, kH * 3), QSize(kW * 8, kH * 8)}) {
        const QImage img = render(wmf, size);
        lines << int(inkRuns(img, QRect(0, img.height() / 2, img.width(), 1), true).size());
    }
    QVERIFY2(std::abs(lines[0] - kW / 8) <= 1, qPrintable(QString::number(lines[0])));
    QCOMPARE(lines[1], lines[0]);
    QCOMPARE(lines[2], lines[0]);
}

void TestWmfDrawing::floodFillFillsTheBoundedArea()
{
    // A black outline square; a border fill from inside it reaches its edges
    // and no further; a surface fill replaces the white around it.
    for (const int type : {0, 1}) {
        WmfWriter w = start();
        pen(w, 0, Qt::black, 2);
        w.record(SelectObject, wmfWords({0}));
        brush(w, 1, Qt::black); // hollow
        w.record(SelectObject, wmfWords({1}));
        w.record(Rectangle, wmfWords({80, 140, 20, 60}));
        brush(w, 0, Qt::red);
        w.record(SelectObject, wmfWords({2}));
        // Border fill: bounded by black, from the square's middle. Surface
        // fill: the white area, from outside the square.
        const QColor key = type == 0 ? QColor(Qt::black) : QColor(Qt::white);
        const QPoint seed = type == 0 ? QPoint(100, 50) : QPoint(10, 10);
        w.record(ExtFloodFill, wmfWords({type}) + wmfColor(key) + wmfWords({seed.y(), seed.x()}));
        const QImage img = render(finish(w, 3), QSize(kW * 2, kH * 2));
        auto red = [&](int x, int y) { return QColor(img.pixel(x * 2, y * 2)) == QColor(Qt::red); };
        const bool inside = red(100, 50) && red(65, 25), outside = red(10, 10) && red(190, 90);
        QVERIFY2(inside == (type == 0) && outside == (type == 1), qPrintable(QString::number(type)));
        QVERIFY(!red(60, 50)); // the outline itself stays
    }
}

QTEST_MAIN(TestWmfDrawing)
#include "tst_wmfdrawing.moc"
