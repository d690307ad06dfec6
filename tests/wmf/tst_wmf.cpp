#include "WmfFixture.h"
#include "common/DecodeWorkers.h"
#include "common/TestSupport.h"
#include "decoder/MetafileBackend.h"
#include "decoder/wmf/MetafileClient.h"
#include "helpers/wire/MetafileProtocol.h"
#include "wmfcommon/WmfPrecheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>
#include <QtTest>

#include <fstream>
#include <string>

using namespace mf;
using mf::test::wmfColor;
using mf::test::WmfFixture;
using mf::test::wmfWords;
using mf::test::WmfWriter;

namespace {

// The client the tests draw metafiles with, as the program's decoder makes it.
const std::shared_ptr<wmf::MetafileClient>& metafiles()
{
    static const auto client =
        std::make_shared<wmf::MetafileClient>(wmf::MetafileClient::defaultConfig(), test::choiceOf());
    return client;
}

// A client of its own for a stand-in helper, confined by Landlock as it would the real one.
wmf::MetafileClient clientOf(const QString& helper,
                             std::chrono::milliseconds wallLimit = std::chrono::milliseconds(4000))
{
    helpers::WorkerPool::Config c = wmf::MetafileClient::defaultConfig();
    c.helperPath = helper;
    c.wallLimit = wallLimit;
    return wmf::MetafileClient(c, test::choiceOf({helpers::Sandbox::Landlock}));
}

// Keeps only the status of the result, which is all the damage table compares.
wmf::PrecheckStatus precheck(const QByteArray& b)
{
    return wmf::precheckWmf(reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())).status;
}

// Overwrites four bytes in place, so at + 4 must not pass the end. The call to data() detaches b
// from the array it was copied from, which is why the cases can patch b again and again and leave
// good intact.
void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}
// The same for a two-byte field: at + 2 must lie within the array.
void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}

// Resident memory of this process in KiB.
long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The label is six characters long, hence substr(6). stol skips the blanks before the
        // number and stops at the unit after it.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    // Reached when the file cannot be read or has no such line.
    return -1;
}

// Compares channel by channel, so each may be off by the tolerance at once: (255, 0, 0) and (220,
// 35, 35) are near at 40, but (255, 0, 0) and (210, 0, 0) are not.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Dark means a qGray below 128, which takes in pure red (87), blue (39) and even green (127), not
// only black. An area meant to measure text must therefore hold none of the fixture's fills.
int darkPixels(const QImage& img, QRect area)
{
    int n = 0;
    // Clipping keeps pixel() within the image; an area wholly outside becomes empty and counts 0.
    area &= img.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Share of pixels that differ from the picture's most common colour (its
// background, whatever that is), and how many colours there are.
struct Coverage {
    double drawn = 0;
    int colours = 0;
};

// Counts every colour and takes the most frequent one as background. With 90 white and 10 red
// pixels of 100, drawn is 0.1 and colours is 2.
Coverage coverage(const QImage& img)
{
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y)];
    qint64 most = 0;
    for (qint64 n : std::as_const(counts))
        most = std::max(most, n);
    // Widened before multiplying, so a large picture cannot overflow int. An image without pixels
    // makes this 0 and drawn a NaN, which fails the callers' "greater than" checks.
    const qint64 all = qint64(img.width()) * img.height();
    return {double(all - most) / all, int(counts.size())};
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared. A slot ending
// in _data fills the table for the slot of the same name, which runs once per row.
class TestWmf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void recognisesHeaders_data();
    void recognisesHeaders();
    void precheckRefusesDamage_data();
    void precheckRefusesDamage();

    void ownFixtureRendersEveryPrimitive_data();
    void ownFixtureRendersEveryPrimitive();
    void pictureKeepsBytesAndPaintsAtDeviceSize();
    void damagedAndForeignBytesGiveErrors();

    void helperThatHangsIsKilled();
    void helperThatCannotStartGivesDamaged();
    void concurrentDecodesShareThePool();

    void samplesRenderRecognisably_data();
    void samplesRenderRecognisably();
    void hostileFilesFailSafely();
    void playerCrashersGiveErrorsOrPictures();
    void largeFilesWithinTheBudget_data();
    void largeFilesWithinTheBudget();
};

void TestWmf::initTestCase()
{
    // Must come before any decode. A failure here makes Qt Test run none of the test functions.
    qputenv("MF_WMF_HELPER", MF_TEST_WMF_HELPER);
    QVERIFY(QFileInfo(QStringLiteral(MF_TEST_WMF_HELPER)).isExecutable());
}

void TestWmf::recognisesHeaders_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("metafile");
    const QByteArray fixture = WmfFixture::bytes();
    // The placeable header takes 22 bytes, so 32 bytes hold it and the first 10 of the standard
    // header; the rows below cut out the standard header's 18 bytes alone.
    QTest::newRow("placeable") << fixture.left(32) << true;
    QTest::newRow("standard type 1") << fixture.mid(22, 18) << true;
    QByteArray memory = fixture.mid(22, 18);
    // The type is the first little-endian word, so changing its low byte turns 1 into 2.
    memory[0] = 2;
    QTest::newRow("standard type 2") << memory << true;
    QByteArray wrongHeaderSize = fixture.mid(22, 18);
    // Low byte of the second word, the header's size in words: 9 words are the 18 bytes taken
    // above.
    wrongHeaderSize[2] = 8;
    QTest::newRow("header size not 9") << wrongHeaderSize << false;
    // The length is given because the literal holds zero bytes, at which a plain conversion would
    // stop.
    QTest::newRow("bmp") << QByteArray("BM\x36\x00\x00\x00", 6) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestWmf::recognisesHeaders()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, metafile);
    QCOMPARE(looksLikeMetafile(head), metafile);
}

void TestWmf::precheckRefusesDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    const QByteArray good = WmfFixture::bytes();
    // Within the standard header the file size is at byte 6, the largest record's size at 12, and
    // the first record starts at 18. Sizes count 16-bit words.
    constexpr int H = 22; // standard header after the placeable one
    const int ok = int(wmf::PrecheckStatus::Ok), damaged = int(wmf::PrecheckStatus::Damaged);

    QTest::newRow("own fixture") << good << ok;
    QTest::newRow("trailing bytes after end record") << good + QByteArray(10, '\0') << ok;
    QTest::newRow("not a metafile") << QByteArray("GIF89a....................")
                                    << int(wmf::PrecheckStatus::NotMetafile);
    QTest::newRow("placeable header only") << good.left(22) << damaged;
    QTest::newRow("cut inside the records") << good.left(good.size() - 40) << damaged;

    QByteArray b = good;
    // Both edits are needed: a file size that is too large is forgiven when the records run to a
    // proper end record, as the drawing tests expect. The second edit makes the last record, three
    // words long, claim two.
    put32(b, H + 6, 0x7FFFFFFF);
    put32(b, b.size() - 6, 2);
    QTest::newRow("file size beyond the bytes, end record malformed") << b << damaged;
    b = good;
    put32(b, H + 12, 0xC0000000u); // the 3 GB allocation the player would make
    QTest::newRow("largest record beyond the bytes") << b << damaged;
    b = good;
    // A record's size includes its own header, a four-byte size and a two-byte function number, so
    // 3 words is the least possible.
    put32(b, H + 18, 2);
    QTest::newRow("record shorter than its header") << b << damaged;
    b = good;
    // The header's largest-record field keeps its old value, so a first record of 200 words
    // contradicts it.
    put32(b, H + 18, 200);
    QTest::newRow("record beyond the largest record") << b << damaged;
    b = good;
    // Byte 14 of the placeable header is the units per inch, a divisor when units become pixels.
    put16(b, 14, 0);
    QTest::newRow("zero units per inch") << b << damaged;
    b = good;
    // Byte 10 is the frame's right edge; at 0 the frame has no width.
    put16(b, 10, 0);
    QTest::newRow("empty frame") << b << damaged;

    // The bitmap of the STRETCHDIB record: find its header by its size field.
    const int dib = int(good.indexOf(QByteArray("\x28\x00\x00\x00\x04\x00\x00\x00", 8)));
    // indexOf gives -1 when the pattern is missing, and the edits below would then write outside
    // the bitmap's header.
    QVERIFY(dib > 0);
    b = good;
    // The height is at byte 8 of the bitmap header. 0x00080000 is 524 288 rows; as rows are padded
    // to four bytes, they need at least 2 MiB.
    put32(b, dib + 8, 0x00080000); // height far beyond the pixels the record holds
    QTest::newRow("bitmap taller than its record") << b << damaged;
    b = good;
    put32(b, dib, 0x2808);
    QTest::newRow("bitmap header size unknown") << b << damaged;
    b = good;
    put32(b, dib + 4, 0);
    QTest::newRow("bitmap zero wide") << b << damaged;

    // Matches the function number 0x02FA, low byte first, then style 0 and width 1. The width is
    // thus 4 bytes after the match.
    const int pen = int(good.indexOf(QByteArray("\xFA\x02\x00\x00\x01\x00", 6)));
    QVERIFY(pen > 0);
    b = good;
    // Read as a signed word, 0xFF7D is 65 405 - 65 536 = -131.
    put16(b, pen + 4, 0xFF7D); // width -131
    QTest::newRow("pen with a negative width") << b << damaged;
}

void TestWmf::precheckRefusesDamage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QCOMPARE(int(precheck(bytes)), status);
}

// The scale must agree with the requested size, as the probes are multiplied by it: 400 / 200 = 2.
// An invalid QSize asks for the natural size.
void TestWmf::ownFixtureRendersEveryPrimitive_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<double>("scale");
    QTest::newRow("natural size") << QSize() << 1.0;
    QTest::newRow("double size") << QSize(400, 300) << 2.0;
}

void TestWmf::ownFixtureRendersEveryPrimitive()
{
    QFETCH(QSize, requested);
    QFETCH(double, scale);
    const DecodeResult r = decodeMetafile(metafiles(), WmfFixture::bytes(), requested);
    QVERIFY2(!isError(r), isError(r) ? qPrintable(errorOf(r).description) : "");
    const Picture& pic = pictureOf(r);
    QCOMPARE(pic.kind(), PictureKind::Metafile);
    QCOMPARE(pic.naturalSize(), QSize(WmfFixture::width, WmfFixture::height));
    const QImage img = pic.image();
    QCOMPARE(img.size(), QSize(int(WmfFixture::width * scale), int(WmfFixture::height * scale)));
    auto at = [&](double x, double y) { return QColor(img.pixel(int(x * scale), int(y * scale))); };

    // The ellipse is filled, not only outlined: centre and points well inside.
    QVERIFY(near(at(50, 40), Qt::red));
    QVERIFY(near(at(25, 40), Qt::red));
    QVERIFY(near(at(50, 20), Qt::red));
    QVERIFY(near(at(5, 5), Qt::white));     // outside the ellipse's corner
    QVERIFY(near(at(14, 14), Qt::white));   // inside its box, outside the curve
    QVERIFY(near(at(150, 50), Qt::blue));   // triangle
    QVERIFY(near(at(115, 20), Qt::white));  // beside the triangle's slope
    QVERIFY(near(at(150, 120), Qt::green)); // bitmap, stretched
    QVERIFY(near(at(125, 105), Qt::green));
    QVERIFY(near(at(185, 120), Qt::white)); // right of the bitmap

    const QRect textArea(WmfFixture::textArea().topLeft() * scale, WmfFixture::textArea().size() * scale);
    const int ink = darkPixels(img, textArea);
    QVERIFY2(ink > 30 * scale * scale, qPrintable(QString::number(ink)));
    QCOMPARE(darkPixels(img, QRect(QPoint(10, 128) * scale, QSize(90, 20) * scale)), 0); // below the text
}

void TestWmf::pictureKeepsBytesAndPaintsAtDeviceSize()
{
    const QByteArray bytes = WmfFixture::bytes();
    const DecodeResult r = decodeMetafile(metafiles(), bytes, QSize(50, 40));
    QVERIFY(!isError(r));
    const Picture& pic = pictureOf(r);
    QCOMPARE(pic.image().size(), QSize(50, 40));
    QVERIFY(pic.vectorSource());
    QCOMPARE(pic.vectorSource()->originalBytes(), bytes);
    QCOMPARE(pic.vectorSource()->mimeType(), QStringLiteral("image/x-wmf"));

    // Rendered afresh at the size asked, not stretched from the preview.
    const QImage big = pic.rendered(QSize(600, 450));
    QCOMPARE(big.size(), QSize(600, 450));
    QVERIFY(near(big.pixel(150, 60), Qt::red)); // (25,10)*3 lies in the ellipse's top edge area
    QVERIFY(near(big.pixel(450, 150), Qt::blue));

    // Painting through a scaled painter renders at the device's pixel size:
    // the ellipse's edge is sharp, with no stretched-thumbnail blur.
    QImage canvas(800, 600, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.scale(4, 4);
        pic.paint(p, QRectF(0, 0, 200, 150));
    }
    int blended = 0;
    for (int x = 0; x < 400; ++x) {
        const QColor c = canvas.pixel(x, 160); // a row through the ellipse
        if (!near(c, Qt::red, 60) && !near(c, Qt::white, 60) && !near(c, Qt::black, 60))
            ++blended;
    }
    QVERIFY2(blended < 16, qPrintable(QString::number(blended)));
    QVERIFY(near(canvas.pixel(200, 160), Qt::red));
}

void TestWmf::damagedAndForeignBytesGiveErrors()
{
    QByteArray cut = WmfFixture::bytes();
    cut.chop(60);
    DecodeResult r = decodeMetafile(metafiles(), cut, QSize(40, 40));
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kDamagedPicture));

    r = decodeMetafile(metafiles(), QByteArray("plain text, not a picture"), QSize());
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, int(kInvalidPicture));
}

void TestWmf::helperThatHangsIsKilled()
{
    // A stand-in helper that says hello (confined, it claims), then never
    // answers. The pool starts it confined by Landlock, as it would the real one.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("hanging-helper"));
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf 'FMWH\\003\\000\\000\\000\\001\\000\\000\\000' >&3\nexec sleep 60\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    wmf::MetafileClient client = clientOf(script, std::chrono::milliseconds(300));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 2; ++i) {
        const wmf::HelperResult r = client.render(WmfFixture::bytes(), QSize(20, 20));
        QCOMPARE(r.outcome, wmf::HelperResult::Outcome::HelperFailed);
    }
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    // Each failure cost its helper; the pool started a fresh one next time.
    QCOMPARE(client.pool().helpersStarted(), 2);
}

void TestWmf::helperThatCannotStartGivesDamaged()
{
    QCOMPARE(clientOf(QStringLiteral("/bin/false")).render(WmfFixture::bytes(), QSize(20, 20)).outcome,
             wmf::HelperResult::Outcome::HelperFailed);
    QCOMPARE(clientOf(QStringLiteral("/nonexistent/marrowfen-wmf-helper"))
                 .render(WmfFixture::bytes(), QSize(20, 20))
                 .outcome,
             wmf::HelperResult::Outcome::HelperFailed);
}

void TestWmf::concurrentDecodesShareThePool()
{
    const QByteArray bytes = WmfFixture::bytes();
    QList<QFuture<bool>> runs;
    for (int i = 0; i < 8; ++i) {
        runs << QtConcurrent::run([bytes, i] {
            const DecodeResult r = decodeMetafile(metafiles(), bytes, QSize(40 + i, 30 + i));
            return !isError(r) && pictureOf(r).image().size() == QSize(40 + i, 30 + i);
        });
    }
    for (auto& f : runs)
        QVERIFY(f.result());
}

void TestWmf::samplesRenderRecognisably_data()
{
    QTest::addColumn<QString>("path");
    // The folder's name is appended directly, so a path that is not empty has to end in a
    // separator.
    const QString dir = mf::test::sharedFixturesDir();
    // Without the folder, one row without a path: the test skips it, or fails it.
    if (dir.isEmpty() || !QDir(dir + QStringLiteral("wmf-samples")).exists()) {
        QTest::newRow("absent") << QString();
        return;
    }
    const QDir samples(dir + QStringLiteral("wmf-samples"));
    for (const QString& name : samples.entryList({QStringLiteral("*.wmf"), QStringLiteral("*.WMF")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << samples.filePath(name);
}

void TestWmf::samplesRenderRecognisably()
{
    QFETCH(QString, path);
    MF_NEED_SHARED_FIXTURES(!path.isEmpty(), "the shared wmf-samples folder");
    const QByteArray bytes = readFile(path);
    QVERIFY(looksLikeMetafile(bytes.left(32)));
    const DecodeResult r = decodeMetafile(metafiles(), bytes, QSize());
    QVERIFY2(!isError(r), isError(r) ? qPrintable(errorOf(r).description) : "");
    const Picture& pic = pictureOf(r);
    const QSize natural = pic.naturalSize();
    QVERIFY(!natural.isEmpty());
    const QImage img = pic.image();
    // Rendered at the natural size, so with its proportions.
    QCOMPARE(img.size(), natural);
    const Coverage c = coverage(img);
    QVERIFY2(c.drawn > 0.01, qPrintable(QString::number(c.drawn)));
    QVERIFY2(c.colours >= 2, "one colour");
    // Not a black box.
    QVERIFY(darkPixels(img, img.rect()) < img.width() * img.height() * 0.9);

    const QImage thumb = pic.rendered(QSize(25, 25));
    QCOMPARE(thumb.size(), QSize(25, 25));
    QVERIFY(coverage(thumb).drawn > 0.01);
}

void TestWmf::hostileFilesFailSafely()
{
    const QString dir = mf::test::sharedFixturesDir();
    MF_NEED_SHARED_FIXTURES(!dir.isEmpty() && QDir(dir + QStringLiteral("hostile-wmf")).exists(),
                            "the shared hostile-wmf folder");
    const QDir hostile(dir + QStringLiteral("hostile-wmf"));
    const QStringList names = hostile.entryList({QStringLiteral("*.wmf")}, QDir::Files);
    QVERIFY(!names.isEmpty());

    // Warm up first so that the pool's own buffers are counted before.
    QVERIFY(!isError(decodeMetafile(metafiles(), WmfFixture::bytes(), QSize(40, 30))));
    const long before = residentKiB();
    int pictures = 0;
    for (const QString& name : names) {
        const QByteArray bytes = readFile(hostile.filePath(name));
        for (const QSize size : {QSize(96, 96), QSize()}) {
            QElapsedTimer t;
            t.start();
            const DecodeResult r = decodeMetafile(metafiles(), bytes, size);
            QVERIFY2(t.elapsed() < 5000, qPrintable(name + QStringLiteral(": %1 ms").arg(t.elapsed())));
            // A clear error, or (for a file whose only fault is one other
            // readers forgive) a picture.
            if (!isError(r)) {
                ++pictures;
                continue;
            }
            QVERIFY2(errorOf(r).number == kDamagedPicture || errorOf(r).number == kInvalidPicture, qPrintable(name));
        }
    }
    QVERIFY2(pictures <= 2, qPrintable(QString::number(pictures)));
    const long after = residentKiB();
    QVERIFY2(after - before < 20 * 1024, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(before).arg(after)));

    // The program goes on: the next good file decodes.
    QVERIFY(!isError(decodeMetafile(metafiles(), WmfFixture::bytes(), QSize(40, 30))));
}

void TestWmf::playerCrashersGiveErrorsOrPictures()
{
    // Files that pass the pre-checks and crash the player at some sizes:
    // at every size an error or a picture, quickly, and the pool goes on.
    const QString dir = mf::test::sharedFixturesDir();
    if (dir.isEmpty() || !QDir(dir + QStringLiteral("wmf-crash-libwmf")).exists())
        QSKIP("the shared wmf-crash-libwmf folder is absent");
    const QDir crashers(dir + QStringLiteral("wmf-crash-libwmf"));
    const QStringList names = crashers.entryList({QStringLiteral("*.wmf")}, QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        const QByteArray bytes = readFile(crashers.filePath(name));
        for (const QSize size : {QSize(64, 64), QSize(333, 207), QSize()}) {
            QElapsedTimer t;
            t.start();
            const DecodeResult r = decodeMetafile(metafiles(), bytes, size);
            QVERIFY2(t.elapsed() < 5000, qPrintable(name + QStringLiteral(": %1 ms").arg(t.elapsed())));
            if (isError(r))
                QVERIFY2(errorOf(r).number == kDamagedPicture || errorOf(r).number == kInvalidPicture,
                         qPrintable(name));
            else
                QVERIFY(!pictureOf(r).image().isNull());
        }
    }
    QVERIFY(!isError(decodeMetafile(metafiles(), WmfFixture::bytes(), QSize(40, 30))));
}

void TestWmf::largeFilesWithinTheBudget_data()
{
    // Files of the sizes drawing programs write for photos and gradients,
    // through the helper and its limits: a picture in the playback budget,
    // or (past the size limit) an error at once.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("drawn");
    const QRect frame(0, 0, 1000, 1000);

    // A gradient as a drawing program writes it: bands without outlines,
    // each its own saved state, clip, brush and two-part PolyPolygon;
    // 150 000 of them.
    {
        WmfWriter w;
        // Record parameters stand in reverse order, y before x: 0x020B sets the window's origin
        // and 0x020C its extent.
        w.record(0x020B, wmfWords({0, 0}));
        w.record(0x020C, wmfWords({1000, 1000}));
        w.record(0x02FA, wmfWords({5, 0, 0}) + wmfColor(Qt::black)); // CREATEPENINDIRECT, no pen
        w.record(0x012D, wmfWords({0}));
        for (int i = 0; i < 150000; ++i) {
            // 150 bands share each x, and 150 000 / 150 = 1000, so x runs from 0 to 999 and the
            // bands cover the whole width.
            const int x = (i / 150) % 1000;
            w.record(0x001E, {});                           // SAVEDC
            w.record(0x0416, wmfWords({1000, 1000, 0, 0})); // INTERSECTCLIPRECT
            // Red rises with x while blue falls: x = 0 gives (0, 0, 255) and x = 999 gives (249,
            // 0, 6). The brush lands in object slot 1, as the pen holds slot 0.
            w.record(0x02FC, wmfWords({0}) + wmfColor(QColor(x / 4, 0, 255 - x / 4)) + wmfWords({0}));
            w.record(0x012D, wmfWords({1}));
            // Two polygons of four points each: a strip one unit wide over the full height, and a
            // one-unit square at its top.
            w.record(0x0538, wmfWords({2, 4, 4, x, 0, x + 1, 0, x + 1, 1000, x, 1000, x, 0, x + 1, 0, x + 1, 1, x, 1}));
            // Deleting the brush frees slot 1 for the next band, so two object slots are enough
            // for the whole file.
            w.record(0x01F0, wmfWords({1}));
            w.record(0x0127, wmfWords({-1})); // RESTOREDC
        }
        QTest::newRow("gradient of 150 000 bands") << w.finish(frame, 1000, 2) << true;
    }
    // Two 24-bit photos of 5400 x 3900 pixels, 126 MB in all.
    {
        // Rows are padded to a multiple of four bytes. Here 5400 * 3 = 16 200 already is one, and
        // 3900 such rows make 63 180 000 bytes.
        const int bw = 5400, bh = 3900, stride = (bw * 3 + 3) / 4 * 4;
        // Eight words are 16 bytes, and 24 zero bytes complete the 40-byte header. Width and
        // height are four-byte fields, each written as a low word and a zero high word.
        QByteArray dib = wmfWords({40, 0, bw, 0, bh, 0, 1, 24}) + QByteArray(24, '\0');
        QByteArray row(stride, '\0');
        for (int x = 0; x < bw; ++x)
            row[3 * x + 1] = char(200); // green
        // Reserved in one go, so appending 3900 rows does not reallocate the array repeatedly.
        dib.reserve(dib.size() + qsizetype(stride) * bh);
        for (int y = 0; y < bh; ++y)
            dib += row;
        WmfWriter w;
        w.record(0x020B, wmfWords({0, 0}));
        w.record(0x020C, wmfWords({1000, 1000}));
        // Both photos are 1000 units wide and 500 high, one at y = 0 and the other at y = 500, and
        // so cover the frame. The raster operation 0x00CC0020 is written low word first.
        for (int i = 0; i < 2; ++i)
            w.record(0x0F43, wmfWords({0x0020, 0x00CC, 0, bh, bw, 0, 0, 500, 1000, 500 * i, 0}) + dib);
        QByteArray b = w.finish(frame, 1000, 0);
        QVERIFY(b.size() > 120 * 1024 * 1024);
        QTest::newRow("two photos of 63 MB") << b << true;
        // Resizing detaches b, so the row above keeps its bytes. QByteArray leaves added bytes
        // uninitialised, so nothing may depend on their values.
        b.resize(qsizetype(wmf::kMaxRequestBytes) + 1024);
        QTest::newRow("past the size limit") << b << false;
    }
}

void TestWmf::largeFilesWithinTheBudget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, drawn);
    QElapsedTimer t;
    t.start();
    const DecodeResult r = decodeMetafile(metafiles(), bytes, QSize(200, 200));
    const qint64 ms = t.elapsed();
    QCOMPARE(!isError(r), drawn);
    if (!drawn) {
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        return;
    }
    QVERIFY2(ms < 4000, qPrintable(QString::number(ms)));
    const QImage img = pictureOf(r).image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(img.size(), QSize(200, 200));
    // Drawn all over: no white left, and the gradient runs from blue to red.
    int white = 0;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7)
            white += QColor(img.pixel(x, y)) == QColor(Qt::white);
    QCOMPARE(white, 0);
    const QColor left = img.pixel(2, 100), right = img.pixel(197, 100);
    QVERIFY2(left.blue() > right.blue() || (left.green() > 150 && right.green() > 150),
             qPrintable(left.name() + QLatin1Char(' ') + right.name()));
}

// The include after this is needed because a class with Q_OBJECT is defined in a .cpp file: its
// moc output has to be compiled where the class is visible.
QTEST_MAIN(TestWmf)
#include "tst_wmf.moc"
