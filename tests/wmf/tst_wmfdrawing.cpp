// What the metafile helper draws: text placed by fonts' height and width
// fields and by spacing arrays, arcs and pies in each direction, abutting
// fills, hatches and flood fills, and the patterns real writers use: header
// sizes counting the placeable header, empty sub-polygons, raster
// operations, nested saved states, drawing outside the frame, two-byte text
// with spacing arrays. Each case is a metafile written here and rendered
// in-process, most at thumbnail, preview and printer sizes.

#include "WmfFixture.h"
#include "WmfRenderer.h"
#include "WmfText.h"

#include <QGuiApplication>
#include <QtEndian>
#include <QtTest>

#include <climits>

using namespace mf;
using mf::test::wmfColor;
using mf::test::wmfWords;
using mf::test::WmfWriter;

namespace {

constexpr int kW = 200, kH = 100; // every fixture's frame, in pixels at natural size

// Function numbers of the records the fixtures use.
enum : int {
    SaveDC = 0x001E,
    SetBkMode = 0x0102,
    SetRop2 = 0x0104,
    RestoreDC = 0x0127,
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
    Ellipse = 0x0418,
    PolyPolygon = 0x0538,
    StretchDib = 0x0F43,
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

// A 24-bit bitmap, pixels given row by row from the top.
QByteArray dib24(int width, int height, const QList<QColor>& pixels)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray d = wmfWords({40, 0, width, 0, height, 0, 1, 24}) + QByteArray(24, '\0');
    for (int y = height - 1; y >= 0; --y) { // stored bottom-up
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QColor c = pixels[y * width + x];
            row += char(c.blue());
            row += char(c.green());
            row += char(c.red());
        }
        row.resize(stride, '\0');
        d += row;
    }
    return d;
}

// STRETCHDIB of the whole bitmap onto the rectangle, with a raster operation.
void stretchDib(WmfWriter& w, quint32 rop, QRect to, int width, int height, const QByteArray& dib)
{
    w.record(StretchDib, wmfWords({int(rop & 0xFFFF), int(rop >> 16), 0, height, width, 0, 0, to.height(), to.width(),
                                   to.y(), to.x()}) +
                             dib);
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

    void fileSizeCountingThePlaceableHeader_data();
    void fileSizeCountingThePlaceableHeader();
    void emptySubPolygonsLeaveTheRestDrawn_data();
    void emptySubPolygonsLeaveTheRestDrawn();
    void bitmapRasterOperations_data();
    void bitmapRasterOperations();
    void binaryRasterOperations_data();
    void binaryRasterOperations();
    void savedStateComesBackAtEachLevel_data();
    void savedStateComesBackAtEachLevel();
    void frameIsThePictureAndClips_data();
    void frameIsThePictureAndClips();
    void doubleByteTextWithSpacingArray_data();
    void doubleByteTextWithSpacingArray();
    void deletedObjectLeftSelected();
    void penWidthsInAFrameScaledAnisotropically_data();
    void penWidthsInAFrameScaledAnisotropically();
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

void TestWmfDrawing::fileSizeCountingThePlaceableHeader_data()
{
    // A black square at (50,25)-(150,75); the header's file size, in words,
    // set beyond what the file holds as some writers do.
    QTest::addColumn<int>("extraWords");
    QTest::addColumn<int>("cut");     // bytes cut off the end
    QTest::addColumn<bool>("badEnd"); // the end record's size word not 3
    QTest::addColumn<bool>("drawn");
    QTest::newRow("size as written") << 0 << 0 << false << true;
    QTest::newRow("placeable header counted") << 11 << 0 << false << true;
    QTest::newRow("far beyond, records whole") << 5000 << 0 << false << true;
    QTest::newRow("beyond, records cut short") << 11 << 8 << false << false;
    QTest::newRow("beyond, end record cut") << 11 << 2 << false << false;
    QTest::newRow("beyond, end record malformed") << 11 << 0 << true << false;
}

void TestWmfDrawing::fileSizeCountingThePlaceableHeader()
{
    QFETCH(int, extraWords);
    QFETCH(int, cut);
    QFETCH(bool, badEnd);
    QFETCH(bool, drawn);
    WmfWriter w = start();
    brush(w, 0, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    w.record(Rectangle, wmfWords({75, 150, 25, 50}));
    QByteArray b = finish(w, 1);
    const int header = 22;
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(b.constData() + header + 6) + quint32(extraWords),
                             b.data() + header + 6);
    if (badEnd)
        qToLittleEndian<quint32>(7, b.data() + b.size() - 6);
    b.chop(cut);
    const wmf::RenderResult r = wmf::WmfRenderer::render(b, QSize(kW, kH), std::chrono::seconds(20));
    QCOMPARE(r.status == 0, drawn);
    if (drawn) {
        const QImage img = r.image.convertToFormat(QImage::Format_RGB32);
        QVERIFY(dark(img.pixel(100, 50)));
        QVERIFY(!dark(img.pixel(20, 50)));
    }
}

void TestWmfDrawing::emptySubPolygonsLeaveTheRestDrawn_data()
{
    // Squares as the sub-polygons of one PolyPolygon, with empty and
    // two-point ones among them, as glyphs converted to outlines come.
    QTest::addColumn<QList<int>>("counts"); // 4: the next square; others: that many points
    QTest::addColumn<int>("squares");
    QTest::newRow("square, empty") << QList<int>{4, 0} << 1;
    QTest::newRow("empty, square") << QList<int>{0, 4} << 1;
    QTest::newRow("square, two points, square") << QList<int>{4, 2, 4} << 2;
    QTest::newRow("squares only") << QList<int>{4, 4} << 2;
}

void TestWmfDrawing::emptySubPolygonsLeaveTheRestDrawn()
{
    QFETCH(QList<int>, counts);
    QFETCH(int, squares);
    WmfWriter w = start();
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    brush(w, 0, Qt::black);
    w.record(SelectObject, wmfWords({1}));
    QByteArray params = wmfWords({int(counts.size())});
    QByteArray points;
    int square = 0;
    for (const int c : counts) {
        params += wmfWords({c});
        for (int i = 0; i < c; ++i) {
            // Square k spans x 20 + 60 k .. 60 + 60 k, y 30 .. 70.
            const int x0 = 20 + 60 * square, x1 = x0 + 40;
            const QPoint corners[4] = {{x0, 30}, {x1, 30}, {x1, 70}, {x0, 70}};
            points += wmfWords({corners[i % 4].x(), c == 4 ? corners[i % 4].y() : 50});
        }
        if (c == 4)
            ++square;
    }
    w.record(PolyPolygon, params + points);
    for (const QSize size : {QSize(kW, kH), QSize(kW * 4, kH * 4)}) {
        const QImage img = render(finish(w, 2), size);
        const double k = double(size.width()) / kW;
        // Each square is a letter's box: dark inside it.
        for (int i = 0; i < squares; ++i)
            QVERIFY2(dark(img.pixel(int((40 + 60 * i) * k), int(50 * k))), qPrintable(QString::number(i)));
        QCOMPARE(inkRuns(img, QRect(0, int(50 * k), img.width(), 1), true).size(), squares);
    }
}

void TestWmfDrawing::bitmapRasterOperations_data()
{
    // A bitmap over a ground of colour D, with a raster operation; the
    // brush is P. What shows where the bitmap lands, left and right half.
    QTest::addColumn<QList<quint32>>("rops");          // one bitmap record per operation
    QTest::addColumn<QList<QList<QColor>>>("bitmaps"); // 2 x 1 pixels each
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");
    const QColor d(0x33, 0x66, 0xCC), s(0x0F, 0xF0, 0x55), p(0xC3, 0x3C, 0x99);
    auto rgb = [](int v) { return QColor(QRgb(v) | 0xFF000000u); };
    const int dv = int(d.rgb() & 0xFFFFFF), sv = int(s.rgb() & 0xFFFFFF), pv = int(p.rgb() & 0xFFFFFF);
    const QList<QList<QColor>> plain{{s, s}};
    QTest::newRow("SRCCOPY") << QList<quint32>{0x00CC0020} << plain << s << s;
    QTest::newRow("SRCPAINT") << QList<quint32>{0x00EE0086} << plain << rgb(sv | dv) << rgb(sv | dv);
    QTest::newRow("SRCAND") << QList<quint32>{0x008800C6} << plain << rgb(sv & dv) << rgb(sv & dv);
    QTest::newRow("SRCINVERT") << QList<quint32>{0x00660046} << plain << rgb(sv ^ dv) << rgb(sv ^ dv);
    QTest::newRow("NOTSRCCOPY") << QList<quint32>{0x00330008} << plain << rgb(~sv & 0xFFFFFF) << rgb(~sv & 0xFFFFFF);
    QTest::newRow("MERGECOPY") << QList<quint32>{0x00C000CA} << plain << rgb(sv & pv) << rgb(sv & pv);
    QTest::newRow("PATCOPY") << QList<quint32>{0x00F00021} << plain << p << p;
    QTest::newRow("BLACKNESS") << QList<quint32>{0x00000042} << plain << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("WHITENESS") << QList<quint32>{0x00FF0062} << plain << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("DSTINVERT") << QList<quint32>{0x00550009} << plain << rgb(~dv & 0xFFFFFF) << rgb(~dv & 0xFFFFFF);
    // A transparent picture: a mask ORed (white where the picture is), then
    // the picture ANDed (black where it is not). No box where it is clear.
    QTest::newRow("mask then picture") << QList<quint32>{0x00EE0086, 0x008800C6}
                                       << QList<QList<QColor>>{{Qt::white, Qt::black}, {Qt::red, Qt::black}}
                                       << QColor(Qt::red) << d;
    QTest::newRow("graded mask then picture")
        << QList<quint32>{0x00EE0086, 0x008800C6}
        << QList<QList<QColor>>{{QColor(128, 128, 128), Qt::black}, {Qt::black, Qt::black}}
        << QColor(d.red() / 2, d.green() / 2, d.blue() / 2) << d;
}

void TestWmfDrawing::bitmapRasterOperations()
{
    QFETCH(QList<quint32>, rops);
    QFETCH(QList<QList<QColor>>, bitmaps);
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    WmfWriter w = start();
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    brush(w, 0, QColor(0x33, 0x66, 0xCC));
    w.record(SelectObject, wmfWords({1}));
    w.record(Rectangle, wmfWords({100, 200, 0, 0}));
    brush(w, 0, QColor(0xC3, 0x3C, 0x99));
    w.record(SelectObject, wmfWords({2}));
    for (int i = 0; i < rops.size(); ++i)
        stretchDib(w, rops[i], QRect(40, 20, 120, 60), 2, 1, dib24(2, 1, bitmaps[i]));
    const QByteArray wmf = finish(w, 3);
    for (const QSize size : {QSize(kW, kH), QSize(kW * 3, kH * 3)}) {
        const QImage img = render(wmf, size);
        const double k = double(size.width()) / kW;
        const QColor l = img.pixel(int(70 * k), int(50 * k)), r = img.pixel(int(130 * k), int(50 * k));
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        QVERIFY2(near(l, left), qPrintable(QStringLiteral("left %1, not %2").arg(l.name(), left.name())));
        QVERIFY2(near(r, right), qPrintable(QStringLiteral("right %1, not %2").arg(r.name(), right.name())));
        // Outside the bitmap the ground is untouched.
        QCOMPARE(QColor(img.pixel(int(20 * k), int(50 * k))), QColor(0x33, 0x66, 0xCC));
    }
}

void TestWmfDrawing::binaryRasterOperations_data()
{
    // A ground of colour D, then an ellipse (40,20)-(160,80) filled with P
    // under a binary raster operation, and the state saved after setting
    // it (as writers do) where asked.
    QTest::addColumn<int>("rop2");
    QTest::addColumn<bool>("saveAfter");
    QTest::addColumn<QColor>("inside");
    const QColor d(0x33, 0x66, 0xCC), p(0xC3, 0x3C, 0x99);
    auto rgb = [](int v) { return QColor(QRgb(v) | 0xFF000000u); };
    const int dv = int(d.rgb() & 0xFFFFFF), pv = int(p.rgb() & 0xFFFFFF);
    QTest::newRow("COPYPEN") << 13 << false << p;
    QTest::newRow("XORPEN") << 7 << false << rgb(dv ^ pv);
    QTest::newRow("XORPEN, saved") << 7 << true << rgb(dv ^ pv);
    QTest::newRow("NOT") << 6 << false << rgb(~dv & 0xFFFFFF);
    QTest::newRow("NOP") << 11 << false << d;
    QTest::newRow("MASKPEN") << 9 << false << rgb(dv & pv);
    QTest::newRow("MERGEPEN, saved") << 15 << true << rgb(dv | pv);
}

void TestWmfDrawing::binaryRasterOperations()
{
    QFETCH(int, rop2);
    QFETCH(bool, saveAfter);
    QFETCH(QColor, inside);
    const QColor d(0x33, 0x66, 0xCC);
    WmfWriter w = start();
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    brush(w, 0, d);
    w.record(SelectObject, wmfWords({1}));
    w.record(Rectangle, wmfWords({100, 200, 0, 0}));
    brush(w, 0, QColor(0xC3, 0x3C, 0x99));
    w.record(SelectObject, wmfWords({2}));
    w.record(SetRop2, wmfWords({rop2}));
    if (saveAfter)
        w.record(SaveDC, {});
    w.record(Ellipse, wmfWords({80, 160, 20, 40}));
    // The same shape XORed twice leaves no trace, edges included; the
    // ellipse keeps its proportions.
    w.record(SetRop2, wmfWords({7}));
    w.record(Ellipse, wmfWords({90, 198, 10, 165}));
    w.record(Ellipse, wmfWords({90, 198, 10, 165}));
    const QByteArray wmf = finish(w, 3);
    for (const QSize size : {QSize(kW, kH), QSize(kW * 3, kH * 3)}) {
        const QImage img = render(wmf, size);
        const double k = double(size.width()) / kW;
        QCOMPARE(QColor(img.pixel(int(70 * k), int(50 * k))), inside);
        QCOMPARE(QColor(img.pixel(int(42 * k), int(22 * k))), d); // a corner of the ellipse's box
        QCOMPARE(QColor(img.pixel(int(20 * k), int(50 * k))), d);
        if (inside != d) {
            // The ellipse's extent along its middle row and column: 2 : 1.
            int top = -1, bottom = -1;
            for (int y = 0; y < img.height(); ++y) {
                if (QColor(img.pixel(int(100 * k), y)) == inside) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            }
            int leftEdge = -1;
            for (int x = 0; x < int(100 * k) && leftEdge < 0; ++x)
                if (QColor(img.pixel(x, int(50 * k))) == inside)
                    leftEdge = x;
            const double ratio = 2.0 * (100 * k - leftEdge) / (bottom - top + 1);
            QVERIFY2(std::abs(ratio - 2) < 0.15, qPrintable(QString::number(ratio)));
        }
        int traces = 0;
        for (int y = int(5 * k); y < int(95 * k); ++y)
            for (int x = int(163 * k); x < int(199 * k); ++x)
                traces += QColor(img.pixel(x, y)) != d;
        QCOMPARE(traces, 0);
    }
}

void TestWmfDrawing::savedStateComesBackAtEachLevel_data()
{
    // Text at (20, 60) after states set, saved and restored, each case
    // leaving the baseline alignment in force: the capitals' feet on y = 60,
    // their ink above it (the default, top alignment, would put it below).
    QTest::addColumn<QByteArray>("records"); // written before the text
    QTest::addColumn<QColor>("color");
    auto seq = [](std::initializer_list<std::pair<int, int>> rs) {
        QByteArray b;
        for (const auto& [function, arg] : rs) {
            const QByteArray params = arg == INT_MIN ? QByteArray() : wmfWords({arg});
            b += wmfWords({3 + int(params.size() / 2), 0, function}) + params;
        }
        return b;
    };
    const int none = INT_MIN;
    QTest::newRow("three saves, restore -1")
        << seq({{SetTextAlign, 24}, {SaveDC, none}, {SaveDC, none}, {SaveDC, none}, {RestoreDC, -1}})
        << QColor(Qt::black);
    QTest::newRow("three saves, restore -3")
        << seq({{SetTextAlign, 24}, {SaveDC, none}, {SetTextAlign, 0}, {SaveDC, none}, {SaveDC, none}, {RestoreDC, -3}})
        << QColor(Qt::black);
    QTest::newRow("three saves, restore the first")
        << seq({{SetTextAlign, 24}, {SaveDC, none}, {SetTextAlign, 0}, {SaveDC, none}, {SaveDC, none}, {RestoreDC, 1}})
        << QColor(Qt::black);
    QTest::newRow("restore the second of three") << seq({{SetTextAlign, 0},
                                                         {SaveDC, none},
                                                         {SetTextAlign, 24},
                                                         {SaveDC, none},
                                                         {SetTextAlign, 0},
                                                         {SaveDC, none},
                                                         {RestoreDC, 2}})
                                                 << QColor(Qt::black);
    QTest::newRow("restore past the bottom") << seq({{SetTextAlign, 24}, {RestoreDC, -1}}) << QColor(Qt::black);
    QByteArray red = wmfWords({5, 0, SetTextColor}) + wmfColor(Qt::red);
    QTest::newRow("colour kept by a save") << red + seq({{SetTextAlign, 24}, {SaveDC, none}}) << QColor(Qt::red);
}

void TestWmfDrawing::savedStateComesBackAtEachLevel()
{
    QFETCH(QByteArray, records);
    QFETCH(QColor, color);
    WmfWriter w = start();
    font(w, -30, 0);
    w.record(SelectObject, wmfWords({0}));
    // The sequence, record by record.
    for (qsizetype at = 0; at < records.size();) {
        const int wordsInRecord = qFromLittleEndian<quint16>(records.constData() + at);
        const int function = qFromLittleEndian<quint16>(records.constData() + at + 4);
        w.record(function, records.mid(at + 6, (wordsInRecord - 3) * 2));
        at += wordsInRecord * 2;
    }
    w.record(TextOut, wmfWords({4}) + padded("HHHH") + wmfWords({60, 20}));
    const QImage img = render(finish(w, 1), QSize(kW * 2, kH * 2));
    const QRect ink = inkBounds(img);
    QVERIFY(!ink.isEmpty());
    const double foot = (ink.bottom() + 1) / 2.0, head = ink.top() / 2.0;
    QVERIFY2(std::abs(foot - 60) < 1.5 && head < 45,
             qPrintable(QStringLiteral("ink from %1 to %2").arg(head).arg(foot)));
    int coloured = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            coloured += QColor(img.pixel(x, y)) == color;
    QVERIFY(coloured > 20);
}

void TestWmfDrawing::frameIsThePictureAndClips_data()
{
    // The frame is 200 x 100; a blue ellipse (50,25)-(150,75) inside it and
    // something drawn far outside it, to the left, as shadows are.
    QTest::addColumn<QByteArray>("outside");
    QTest::newRow("nothing outside") << QByteArray();
    QTest::newRow("polygon outside") << wmfWords({12, 0, Polygon, 4, -800, 10, -200, 10, -200, 90, -800, 90});
    QByteArray dib = dib24(2, 2, {Qt::green, Qt::green, Qt::green, Qt::green});
    QByteArray bitmap = wmfWords({0x0020, 0x00CC, 0, 2, 2, 0, 0, 80, 600, 10, -800}) + dib;
    QTest::newRow("bitmap outside") << wmfWords({3 + int(bitmap.size() / 2), 0, StretchDib}) + bitmap;
    QTest::newRow("bitmap across the edge") << [] {
        QByteArray dib = dib24(2, 2, {Qt::green, Qt::green, Qt::green, Qt::green});
        QByteArray b = wmfWords({0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 220, 0, -200}) + dib;
        return wmfWords({3 + int(b.size() / 2), 0, StretchDib}) + b;
    }();
}

void TestWmfDrawing::frameIsThePictureAndClips()
{
    QFETCH(QByteArray, outside);
    WmfWriter w; // no white corners: only the ellipse marks the frame
    w.record(SetWindowOrg, wmfWords({0, 0}));
    w.record(SetWindowExt, wmfWords({kH, kW}));
    pen(w, 5, Qt::black);
    w.record(SelectObject, wmfWords({0}));
    brush(w, 0, Qt::blue);
    w.record(SelectObject, wmfWords({1}));
    w.record(Ellipse, wmfWords({75, 150, 25, 50}));
    if (!outside.isEmpty()) {
        const int wordsInRecord = qFromLittleEndian<quint16>(outside.constData());
        w.record(qFromLittleEndian<quint16>(outside.constData() + 4), outside.mid(6, (wordsInRecord - 3) * 2));
    }
    const QByteArray wmf = finish(w, 2);
    for (const QSize size : {QSize(kW, kH), QSize(kW * 4, kH * 4)}) {
        const QImage img = render(wmf, size);
        const double k = double(size.width()) / kW;
        QRect blue;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == QColor(Qt::blue))
                    blue |= QRect(x, y, 1, 1);
        const QRectF at(blue.left() / k, blue.top() / k, blue.width() / k, blue.height() / k);
        const QString where =
            QStringLiteral("ellipse at %1,%2 %3 x %4").arg(at.left()).arg(at.top()).arg(at.width()).arg(at.height());
        QVERIFY2(std::abs(at.left() - 50) < 2 && std::abs(at.top() - 25) < 2, qPrintable(where));
        QVERIFY2(std::abs(at.width() / at.height() - 2) < 0.1, qPrintable(where));
    }
}

void TestWmfDrawing::doubleByteTextWithSpacingArray_data()
{
    // "H", a two-byte infinity sign, "H" from x = 20 with one advance per
    // byte: 40, then 20 and 20, then 40.
    QTest::addColumn<int>("charset");
    QTest::addColumn<QByteArray>("infinity");
    QTest::newRow("Shift-JIS") << 128 << QByteArray("\x81\x87");
    QTest::newRow("Hangul") << 129 << QByteArray("\xa1\xc4");
    QTest::newRow("GB 2312") << 134 << QByteArray("\xa1\xde");
    QTest::newRow("Big5") << 136 << QByteArray("\xa1\xdb");
}

void TestWmfDrawing::doubleByteTextWithSpacingArray()
{
    QFETCH(int, charset);
    QFETCH(QByteArray, infinity);
    WmfWriter w = start();
    QByteArray f = wmfWords({-30, 0, 0, 0, 400, 0, charset << 8, 0, 0});
    QByteArray name("DejaVu Sans");
    name.resize(32, '\0');
    w.record(CreateFont, f + name);
    w.record(SelectObject, wmfWords({0}));
    w.record(SetTextAlign, wmfWords({24}));
    const QByteArray text = "H" + infinity + "H";
    w.record(ExtTextOut, wmfWords({60, 20, int(text.size()), 0}) + padded(text) + wmfWords({40, 20, 20, 40}));
    for (const QSize size : {QSize(kW * 2, kH * 2), QSize(kW * 6, kH * 6)}) {
        const QImage img = render(finish(w, 1), size);
        const double k = double(size.width()) / kW;
        // The sign's ink between the letters, above and below its middle.
        const auto runs = inkRuns(img, img.rect(), true);
        QVERIFY2(runs.size() == 3, qPrintable(QStringLiteral("%1 ink runs").arg(runs.size())));
        QVERIFY2(runs[1].first > 60 * k - 2 && runs[1].second < 100 * k,
                 qPrintable(QStringLiteral("sign at %1..%2").arg(runs[1].first).arg(runs[1].second)));
        // The next letter after both bytes' advances.
        QVERIFY2(std::abs(runs[2].first - 100 * k) <= 4 * k + 1, qPrintable(QString::number(runs[2].first)));
    }
}

void TestWmfDrawing::deletedObjectLeftSelected()
{
    // A pattern brush deleted while selected, and a font made in its slot
    // (the player keeps both kinds of object in the same memory) before a
    // fill with the brush and a text with the font: a picture, with the
    // text in it, not a crash.
    WmfWriter w = start();
    QByteArray dib = dib24(2, 2, {Qt::red, Qt::red, Qt::red, Qt::red});
    w.record(0x0142, wmfWords({5, 0}) + dib); // DIBCREATEPATTERNBRUSH
    w.record(SelectObject, wmfWords({0}));
    w.record(SaveDC, {});
    w.record(0x01F0, wmfWords({0})); // DELETEOBJECT, still selected
    QByteArray f = wmfWords({3, 0, 0, 0, 400, 0x2222, 0x2222, 0x2222, 0x2222});
    QByteArray name("Arial");
    name.resize(32, '\0');
    w.record(CreateFont, f + name); // into the brush's slot
    w.record(Rectangle, wmfWords({90, 190, 10, 110}));
    font(w, -30, 0);
    w.record(SelectObject, wmfWords({1}));
    w.record(0x01F0, wmfWords({1}));
    w.record(0x02FC, wmfWords({3}) + wmfColor(Qt::black) + wmfWords({0})); // a pattern brush without a pattern
    w.record(SetTextAlign, wmfWords({24}));
    w.record(TextOut, wmfWords({2}) + padded("HH") + wmfWords({60, 20}));
    w.record(RestoreDC, wmfWords({-1}));
    w.record(Rectangle, wmfWords({90, 190, 10, 110}));
    const wmf::RenderResult r = wmf::WmfRenderer::render(finish(w, 2), QSize(kW * 2, kH * 2), std::chrono::seconds(20));
    QCOMPARE(r.status, 0);
    const QImage img = r.image.convertToFormat(QImage::Format_RGB32);
    QVERIFY(!inkRuns(img, QRect(0, 0, kW, kH * 2), true).isEmpty());
}

void TestWmfDrawing::penWidthsInAFrameScaledAnisotropically_data()
{
    // A placeable frame of 200 x 100 pixels at 1200 units per inch, its
    // window the frame, anisotropic mapping and no viewport, as one writer
    // puts every file: pens as wide as their units say, whenever made.
    QTest::addColumn<int>("width"); // in units, 12.5 to the pixel
    QTest::addColumn<bool>("afterDrawing");
    QTest::newRow("75 units") << 75 << false;
    QTest::newRow("150 units") << 150 << false;
    QTest::newRow("75 units, made after a drawing") << 75 << true;
}

void TestWmfDrawing::penWidthsInAFrameScaledAnisotropically()
{
    QFETCH(int, width);
    QFETCH(bool, afterDrawing);
    const int ux = 2500, uy = 1250; // the frame in units
    WmfWriter w;
    w.record(SetWindowExt, wmfWords({uy, ux}));
    w.record(SetWindowOrg, wmfWords({0, 0}));
    w.record(0x0103, wmfWords({8})); // SETMAPMODE anisotropic
    brush(w, 1, Qt::black);          // hollow
    w.record(SelectObject, wmfWords({0}));
    if (afterDrawing)
        w.record(Rectangle, wmfWords({100, 100, 90, 90})); // a speck in the corner
    pen(w, 0, Qt::black, width);
    w.record(SelectObject, wmfWords({1}));
    w.record(Rectangle, wmfWords({1000, 2000, 250, 500}));
    const QImage img = render(w.finish(QRect(0, 0, ux, uy), 1200, 2), QSize(kW * 4, kH * 4));
    // The left edge at x = 40 pixels, across the middle row.
    const auto runs = inkRuns(img, QRect(0, kH * 2, kW * 2, 1), true);
    QVERIFY(!runs.isEmpty());
    const double thickness = (runs.last().second - runs.last().first + 1) / 4.0;
    QVERIFY2(std::abs(thickness - width / 12.5) <= 0.5, qPrintable(QString::number(thickness)));
    QVERIFY2(std::abs((runs.last().first + runs.last().second) / 8.0 - 40) <= 1,
             qPrintable(QString::number(runs.last().first)));
}

QTEST_MAIN(TestWmfDrawing)
#include "tst_wmfdrawing.moc"
