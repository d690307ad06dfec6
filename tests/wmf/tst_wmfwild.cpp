// Metafiles as old Windows programs wrote them (Office documents, equation
// editors, clip art, CAD exports, files without a placeable header): one row
// per file of ../shared/fixtures/wmf-faults-wild/, each drawn in-process at
// 400 pixels wide with the helper's own limits, and checked for what a
// person looking at it would see. The f-* files each showed one fault; the
// ok-* files are controls that were drawn right before and must stay so.
// Set MF_WMF_DUMP to a folder to keep each drawing as a PNG there.

#include "WmfRenderer.h"
#include "helpers/confined/HelperOptions.h"
#include "helpers/wire/MetafileProtocol.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtMath>
#include <QtTest>

#include <functional>

using namespace mf;

namespace {

constexpr int kSide = 400;

struct Drawing {
    QByteArray bytes;
    wmf::RenderResult result;
    QImage image; // RGB32

    QRgb at(double fx, double fy) const
    {
        const int x = std::clamp(int(fx * image.width()), 0, image.width() - 1);
        const int y = std::clamp(int(fy * image.height()), 0, image.height() - 1);
        return image.pixel(x, y);
    }
    // Share of the pixels in the band (fractions of the picture) that are not white.
    double ink(const QRectF& band) const
    {
        const QRect r =
            QRect(int(band.left() * image.width()), int(band.top() * image.height()),
                  std::max(1, int(band.width() * image.width())), std::max(1, int(band.height() * image.height()))) &
            image.rect();
        int n = 0, dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                ++n;
                dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
            }
        return n ? double(dark) / n : 0;
    }
    // Rows (in pixels) of the column at fx that are not white.
    int inkedRows(double fx) const
    {
        const int x = std::clamp(int(fx * image.width()), 0, image.width() - 1);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return rows;
    }
    // The bounding box of what is not white, in pixels.
    QRect inkBounds() const
    {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    r |= QRect(x, y, 1, 1);
        return r;
    }
};

bool near(QRgb c, QColor want, int tolerance = 40)
{
    return std::abs(qRed(c) - want.red()) <= tolerance && std::abs(qGreen(c) - want.green()) <= tolerance &&
           std::abs(qBlue(c) - want.blue()) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

#define EXPECT_COLOUR(drawing, fx, fy, colour)                                                                         \
    do {                                                                                                               \
        const QRgb got_ = (drawing).at(fx, fy);                                                                        \
        QVERIFY2(near(got_, colour), qPrintable(QStringLiteral("at (%1, %2): %3, wanted %4")                           \
                                                    .arg(fx)                                                           \
                                                    .arg(fy)                                                           \
                                                    .arg(describe(got_), QColor(colour).name())));                     \
    } while (false)

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kWhite(255, 255, 255), kDarkRed(220, 0, 0);

// The control picture every region, brush and bitmap file is built around: a
// red square at the top left, a blue disc at the bottom right.
void controlHolds(const Drawing& d)
{
    EXPECT_COLOUR(d, 0.25, 0.25, kRed);
    EXPECT_COLOUR(d, 0.75, 0.75, kBlue);
    EXPECT_COLOUR(d, 0.25, 0.75, kWhite);
}

} // namespace

class TestWmfWild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachFile_data();
    void eachFile();
    void everyFileHasARow();

private:
    QString dir_;
};

void TestWmfWild::initTestCase()
{
    const QString shared = test::sharedFixturesDir();
    dir_ = shared.isEmpty() ? QString() : shared + QStringLiteral("wmf-faults-wild/");

    if (dir_.isEmpty() || !QFileInfo(dir_).isDir()) {
        if (test::sharedFixturesRequired())
            QFAIL("../shared/fixtures/wmf-faults-wild is required (MF_REQUIRE_SHARED_FIXTURES)");
        QSKIP("no ../shared/fixtures/wmf-faults-wild (MF_SHARED_FIXTURES)");
    }
}

using Check = std::function<void(const Drawing&)>;
Q_DECLARE_METATYPE(Check)

namespace {

// The picture as a whole: its height at 400 pixels wide.
void heightIs(const Drawing& d, double wanted, double tolerance = 2)
{
    QVERIFY2(std::abs(d.image.height() - wanted) <= tolerance,
             qPrintable(QStringLiteral("%1 pixels high, wanted %2").arg(d.image.height()).arg(wanted)));
}

// The drawing of the files without a placeable header: a dark red band
// four times as wide as high, a blue disc at its left end.
void bandWithDisc(const Drawing& d)
{
    heightIs(d, kSide / 4.0);
    EXPECT_COLOUR(d, 0.9, 0.5, kDarkRed);
    EXPECT_COLOUR(d, 0.125, 0.5, kBlue);
    // The disc is round: as wide as the band is high.
    const int y = d.image.height() / 2;
    int blue = 0;
    for (int x = 0; x < d.image.width(); ++x)
        blue += near(d.image.pixel(x, y), kBlue, 60) ? 1 : 0;
    QVERIFY2(std::abs(blue - d.image.height()) <= 4, qPrintable(QString::number(blue)));
}

void restoredBrushIsWhite(const Drawing& d)
{
    EXPECT_COLOUR(d, 0.1, 0.1, QColor(200, 0, 0));
    EXPECT_COLOUR(d, 0.5, 0.5, kWhite);
    EXPECT_COLOUR(d, 0.3, 0.3, kWhite);
}

QMap<QString, Check> checks()
{
    QMap<QString, Check> c;
    c[QStringLiteral("ok-control")] = controlHolds;
    c[QStringLiteral("ok-size-overstated-by-placeable")] = controlHolds;
    c[QStringLiteral("ok-restoredc-deleted-brush")] = restoredBrushIsWhite;
    c[QStringLiteral("ok-restoredc-deleted-pen")] = [](const Drawing& d) {
        EXPECT_COLOUR(d, 0.2, 0.2, QColor(255, 255, 0));
        EXPECT_COLOUR(d, 0.5, 0.5, kBlue); // the saved pen, 60 units wide
        EXPECT_COLOUR(d, 0.5, 0.52, kBlue);
    };
    c[QStringLiteral("ok-nonplaceable-single-window")] = bandWithDisc;

    // the PNG inside the StretchDIBits is drawn, and the rest with it.
    c[QStringLiteral("f-stretchdib-png")] = [](const Drawing& d) {
        controlHolds(d);
        const qsizetype at = d.bytes.indexOf("\x89PNG");
        QVERIFY(at > 0);
        const QImage png = QImage::fromData(d.bytes.mid(at), "PNG");
        QVERIFY(!png.isNull());
        // Drawn over (500,50)-(900,450) of the 1000-unit frame.
        EXPECT_COLOUR(d, 0.52, 0.07, QColor(png.pixel(0, 0)));
        EXPECT_COLOUR(d, 0.88, 0.43, QColor(png.pixel(png.width() - 1, png.height() - 1)));
        EXPECT_COLOUR(d, 0.95, 0.25, kWhite);
    };
    // the Bitmap16 pattern brush fills its rectangle with its
    // checkerboard (half the pixels dark).
    c[QStringLiteral("f-patternbrush-bitmap16")] = [](const Drawing& d) {
        controlHolds(d);
        const double ink = d.ink(QRectF(0.55, 0.1, 0.35, 0.3));
        QVERIFY2(ink > 0.35 && ink < 0.65, qPrintable(QString::number(ink)));
    };
    // region records draw, and the records after them.
    c[QStringLiteral("f-createregion-only")] = controlHolds;
    c[QStringLiteral("f-createregion-fillregion")] = [](const Drawing& d) {
        controlHolds(d);
        EXPECT_COLOUR(d, 0.725, 0.25, QColor(0, 160, 0)); // the region (500,50)-(950,450)
        EXPECT_COLOUR(d, 0.975, 0.25, kWhite);
    };
    // RestoreDC brings back the saved white brush, not what was made in
    // its table slot after it was deleted.
    c[QStringLiteral("f-restoredc-brush-slot-reused")] = restoredBrushIsWhite;
    c[QStringLiteral("f-restoredc-brush-slot-reused-solid")] = restoredBrushIsWhite;
    // the wedge between two directions far outside the box is 11.9
    // degrees wide (clamped into the box, they made it 55).
    c[QStringLiteral("f-pie-radial-outside-box")] = [](const Drawing& d) {
        // Its apex is the centre; columns 160 and 80 pixels to its left.
        const int near80 = d.inkedRows(0.3), near160 = d.inkedRows(0.1);
        QVERIFY2(near160 > near80 && near80 > 0, qPrintable(QStringLiteral("%1 %2").arg(near80).arg(near160)));
        const double degrees = qRadiansToDegrees(2 * std::atan((near160 - near80) / 2.0 / 80.0));
        QVERIFY2(std::abs(degrees - 11.9) < 3, qPrintable(QString::number(degrees)));
        EXPECT_COLOUR(d, 0.1, 0.5, QColor(Qt::black));
        EXPECT_COLOUR(d, 0.1, 0.4, kWhite);
    };
    // a PS_DOT pen 100 units wide is a solid band.
    c[QStringLiteral("f-wide-dotted-pen")] = [](const Drawing& d) {
        const double ink = d.ink(QRectF(0.02, 0.47, 0.96, 0.06));
        QVERIFY2(ink > 0.99, qPrintable(QString::number(ink)));
        EXPECT_COLOUR(d, 0.5, 0.3, kWhite);
    };
    // the clip set before SetMapMode is the whole window: nothing cut.
    c[QStringLiteral("f-clip-before-setmapmode")] = [](const Drawing& d) {
        heightIs(d, kSide / 2.0);
        for (const QPointF p : {QPointF(0.03, 0.05), QPointF(0.5, 0.5), QPointF(0.97, 0.95), QPointF(0.97, 0.05),
                                QPointF(0.03, 0.95), QPointF(0.7, 0.8)})
            EXPECT_COLOUR(d, p.x(), p.y(), kDarkRed);
    };
    // the frame is the window the drawing is made in.
    c[QStringLiteral("f-nonplaceable-placeholder-window-1x1")] = bandWithDisc;
    c[QStringLiteral("f-nonplaceable-window-changed")] = bandWithDisc;
    c[QStringLiteral("f-nonplaceable-text-window-changed")] = [](const Drawing& d) {
        // The window is 10160 x 474 units; "embedded document" fills about a
        // third of its width and most of its height.
        heightIs(d, kSide * 474.0 / 10160);
        const QRect ink = d.inkBounds();
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.left() < 0.03 * kSide, qPrintable(QString::number(ink.left())));
        QVERIFY2(ink.right() > 0.2 * kSide && ink.right() < 0.5 * kSide, qPrintable(QString::number(ink.right())));
        QVERIFY2(ink.height() >= 0.4 * d.image.height(), qPrintable(QString::number(ink.height())));
    };
    // a file that draws nothing is an empty picture, said to be so.
    c[QStringLiteral("f-empty-metafile")] = [](const Drawing& d) {
        QVERIFY(d.result.empty);
        heightIs(d, kSide, 0);
        QCOMPARE(d.ink(QRectF(0, 0, 1, 1)), 0.0);
    };
    // the icon's mask and colour are the top rows of their bitmaps: a
    // red square.
    c[QStringLiteral("f-icon-mask-top-half")] = [](const Drawing& d) {
        heightIs(d, kSide / 2.0);
        EXPECT_COLOUR(d, 0.75, 0.5, kRed);
        EXPECT_COLOUR(d, 0.55, 0.1, kRed);
        EXPECT_COLOUR(d, 0.25, 0.5, kWhite);
    };
    // SelectClipRegion(0) removes the clip: the whole frame is red.
    c[QStringLiteral("f-selectclipregion-0-resets-clip")] = [](const Drawing& d) {
        for (const QPointF p : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.9)})
            EXPECT_COLOUR(d, p.x(), p.y(), kRed);
    };
    // MT Extra's 0x24 is the hat accent: a small mark high above the
    // baseline (at 900 of 1000 units), not a dollar sign's tall stroke.
    c[QStringLiteral("f-font-mt-extra")] = [](const Drawing& d) {
        const QRect ink = d.inkBounds();
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.height() < 0.15 * d.image.height(), qPrintable(QString::number(ink.height())));
        QVERIFY2(ink.bottom() < 0.6 * d.image.height(), qPrintable(QString::number(ink.bottom())));
        QVERIFY2(ink.width() > 0.05 * d.image.width(), qPrintable(QString::number(ink.width())));
    };
    return c;
}

} // namespace

void TestWmfWild::eachFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Check>("check");
    const QMap<QString, Check> all = checks();
    for (auto it = all.begin(); it != all.end(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestWmfWild::eachFile()
{
    QFETCH(QString, file);
    QFETCH(Check, check);
    QFile f(dir_ + file + QStringLiteral(".wmf"));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray bytes = f.readAll();
    const helpers::HelperOptions limits;
    Drawing d;
    d.bytes = bytes;
    d.result = wmf::WmfRenderer::render(bytes, QSize(kSide, 0), std::chrono::milliseconds(limits.budgetMs));
    QCOMPARE(d.result.status, int(wmf::kReplyOk));
    QVERIFY(!d.result.image.isNull());
    QCOMPARE(d.result.image.width(), kSide);
    d.image = d.result.image.convertToFormat(QImage::Format_RGB32);
    if (const QString dump = qEnvironmentVariable("MF_WMF_DUMP"); !dump.isEmpty()) {
        QDir().mkpath(dump);
        d.image.save(dump + QLatin1Char('/') + file + QStringLiteral(".png"));
    }
    check(d);
}

void TestWmfWild::everyFileHasARow()
{
    const QMap<QString, Check> all = checks();
    const QStringList files = QDir(dir_).entryList({QStringLiteral("*.wmf")}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString& name : files)
        QVERIFY2(all.contains(QFileInfo(name).completeBaseName()), qPrintable(name + QStringLiteral(" has no row")));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestWmfWild t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_wmfwild.moc"
