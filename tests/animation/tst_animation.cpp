// Animation: the frame plan's schedule, loops and bounded holding as tables;
// then GIF, WebP, APNG, AVIF and JPEG XL files made by ImageMagick, apngasm,
// avifenc and cjxl played for real: frame count, colours (disposal and blending), timing, loop count and
// the bytes held on a 500-frame GIF.
#include "common/TestDecoder.h"
#include "decoder/Decoder.h"
#include "decoder/animation/AnimationPlayer.h"
#include "decoder/animation/FramePlan.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/animation/ApngParse.h"
#include "decoder/local/animation/FrameSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

using namespace mf;

namespace {

// Runs the plan as the player does, every decode done at once: the positions
// shown, the positions decoded, and the most bytes held at any time.
struct Run {
    std::vector<qint64> shown, decoded;
    qint64 mostHeld = 0;
    bool finished = false;
};

Run play(FramePlan& plan, int steps, const std::vector<int>& delays = {}, int failAt = -1)
{
    Run run;
    auto decodeAll = [&] {
        while (std::optional<qint64> next = plan.nextToDecode()) {
            if (plan.indexOf(*next) == failAt) {
                plan.decodeFailed(*next);
                continue;
            }
            const int index = plan.indexOf(*next);
            plan.decoded(*next, delays.empty() ? 40 : delays[size_t(index)]);
            run.decoded.push_back(*next);
            run.mostHeld = std::max(run.mostHeld, plan.heldBytes());
        }
    };
    decodeAll();
    if (!plan.isHeld(0))
        return run;
    plan.show(0);
    run.shown.push_back(0);
    for (int i = 1; i < steps; ++i) {
        decodeAll();
        const std::optional<qint64> next = plan.following();
        if (!next) {
            run.finished = true;
            break;
        }
        if (!plan.isHeld(*next))
            break; // would wait: a fault in the plan
        plan.show(*next);
        run.shown.push_back(*next);
    }
    return run;
}

// Lossy WebP comes back within a step or two of the colour.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 6 && qAbs(qGreen(a) - qGreen(b)) <= 6 && qAbs(qBlue(a) - qBlue(b)) <= 6;
}

// The same, and alpha within a step.
bool nearWithAlpha(QRgb a, QRgb b)
{
    return near(a, b) && qAbs(qAlpha(a) - qAlpha(b)) <= 2;
}

std::vector<qint64> range(qint64 from, qint64 to)
{
    std::vector<qint64> v;
    for (qint64 i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

} // namespace

class tst_animation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void effectiveDelay_data();
    void effectiveDelay();
    void planPlays_data();
    void planPlays();
    void planBoundsHolding();
    void playsFiles_data();
    void playsFiles();
    void apngComposition();
    void boundedOnLongGif();
    void pauseHoldsTheFrame();
    void stillPictureStaysIdle();

private:
    bool run(const QString& tool, const QStringList& args);
    QString file(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

bool tst_animation::run(const QString& tool, const QStringList& args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        qWarning("%s is not installed", qPrintable(tool));
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("%s failed (%d): %s", qPrintable(tool), p.exitCode(), p.readAll().constData());
        return false;
    }
    return true;
}

namespace {

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray typed = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                          crc.data());
    return out + typed + crc;
}

// An APNG of whole frames, each of one colour given as its samples (16-bit
// ones when depth is 16), 50 ms each, played twice: what assemblers that
// reduce every file to 8-bit palettes cannot make.
QByteArray apngOf(int side, int colourType, int depth, const QList<QList<int>>& frames)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(side), header.data());
    qToBigEndian<quint32>(quint32(side), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    QByteArray control(8, '\0');
    qToBigEndian<quint32>(quint32(frames.size()), control.data());
    qToBigEndian<quint32>(2, control.data() + 4);
    QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("acTL", control);
    quint32 sequence = 0;
    for (int i = 0; i < frames.size(); ++i) {
        QByteArray frame(26, '\0');
        qToBigEndian<quint32>(sequence++, frame.data());
        qToBigEndian<quint32>(quint32(side), frame.data() + 4);
        qToBigEndian<quint32>(quint32(side), frame.data() + 8);
        qToBigEndian<quint16>(5, frame.data() + 20);
        qToBigEndian<quint16>(100, frame.data() + 22);
        out += pngChunk("fcTL", frame);
        QByteArray rows;
        for (int y = 0; y < side; ++y) {
            rows += '\0';
            for (int x = 0; x < side; ++x)
                for (const int sample : frames[i]) {
                    if (depth == 16)
                        rows += char(sample >> 8);
                    rows += char(sample & 0xff);
                }
        }
        QByteArray packed(int(::compressBound(uLong(rows.size()))), '\0');
        uLongf length = uLongf(packed.size());
        ::compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(rows.constData()),
                   uLong(rows.size()));
        packed.truncate(int(length));
        if (i == 0) {
            out += pngChunk("IDAT", packed);
        } else {
            QByteArray numbered(4, '\0');
            qToBigEndian<quint32>(sequence++, numbered.data());
            out += pngChunk("fdAT", numbered + packed);
        }
    }
    return out + pngChunk("IEND", {});
}

} // namespace

void tst_animation::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Three 20x20 frames, red, green, blue, 50 ms each; played twice.
    run("convert", {"-delay", "5", "-size", "20x20", "xc:red", "xc:lime", "xc:blue", "-loop", "2", file("rgb.gif")});
    run("convert", {"-delay", "5", "-size", "20x20", "xc:red", "xc:lime", "xc:blue", "-loop", "2", file("rgb.webp")});
    // (The assembler takes numbered frame names.)
    const char* colours[] = {"red", "lime", "blue"};
    for (int i = 0; i < 3; ++i)
        run("convert", {"-size", "20x20", QString("xc:") + colours[i], file(QString("rgb%1.png").arg(i + 1))});
    run("apngasm", {file("rgb.apng"), file("rgb1.png"), file("rgb2.png"), file("rgb3.png"), "5", "100", "-l2"});
    // The same at 16 bits a channel, and as grey with alpha (red, green and
    // blue become three greys, half transparent).
    const auto writeAll = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    writeAll(file("deep.apng"), apngOf(20, 2, 16, {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}}));
    writeAll(file("grey.apng"), apngOf(20, 4, 8, {{76, 128}, {150, 128}, {29, 128}}));
    writeAll(file("deepalpha.apng"),
             apngOf(20, 6, 16, {{65535, 0, 0, 32896}, {0, 65535, 0, 32896}, {0, 0, 65535, 32896}}));
    writeAll(file("deepgrey.apng"), apngOf(20, 4, 16, {{19532, 32896}, {38550, 32896}, {7453, 32896}}));
    // The same three frames as an AVIF image sequence (20 a second) and an
    // animated JPEG XL (from the GIF: its timing and loop count), lossless.
    run("avifenc", {"-l", "--fps", "20", file("rgb1.png"), file("rgb2.png"), file("rgb3.png"), file("rgb.avif")});
    run("cjxl", {file("rgb.gif"), file("rgb.jxl"), "-d", "0"});
    // Frames that change only in part: the assembler stores each as a region
    // drawn over the one before (disposal and blending then matter).
    QFile::copy(file("rgb1.png"), file("part1.png"));
    run("convert", {"-size", "20x20", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 9,9", file("part2.png")});
    run("convert", {file("part2.png"), "-fill", "lime", "-draw", "rectangle 10,10 19,19", file("part3.png")});
    run("apngasm", {file("parts.apng"), file("part1.png"), file("part2.png"), file("part3.png"), "5", "100"});
    // Transparent frames: the second is a region cleared after it is shown,
    // the third replaces the top half.
    run("convert", {"-size", "20x20", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 9,9", file("alpha1.png")});
    run("convert", {file("alpha1.png"), "-fill", "blue", "-draw", "rectangle 10,10 19,19", file("alpha2.png")});
    run("convert", {"-size", "20x20", "xc:none", "-fill", "lime", "-draw", "rectangle 10,0 19,9", file("alpha3.png")});
    run("apngasm", {file("alpha.apng"), file("alpha1.png"), file("alpha2.png"), file("alpha3.png"), "5", "100"});
    // 500 frames of 100x100, 20 ms each, for ever: ten colours made once
    // (ImageMagick's palette step is slow per frame), then repeated.
    if (run("convert", {"-size", "10x1", "gradient:red-blue", "-crop", "1x1", "+repage", "-scale", "100x100", "+adjoin",
                        file("tile%d.gif")})) {
        QStringList frames{"-delay", "2", "-loop", "0"};
        for (int i = 0; i < 500; ++i)
            frames << file(QString("tile%1.gif").arg(i % 10));
        run("convert", frames << file("long.gif"));
    }
}

void tst_animation::effectiveDelay_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("shown");
    QTest::newRow("zero") << 0 << 100;
    QTest::newRow("10 ms") << 10 << 100;
    QTest::newRow("20 ms") << 20 << 20;
    QTest::newRow("a second") << 1000 << 1000;
}

void tst_animation::effectiveDelay()
{
    QFETCH(int, file);
    QFETCH(int, shown);
    QCOMPARE(FramePlan::effectiveDelay(file), shown);
}

void tst_animation::planPlays_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("plays");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("steps");
    QTest::addColumn<std::vector<qint64>>("shown");
    QTest::addColumn<std::vector<qint64>>("decoded");
    QTest::addColumn<bool>("finished");
    // Frames of 100 bytes.
    QTest::newRow("held whole: decoded once, played twice")
        << 3 << 2 << qint64(1000) << -1 << 100 << range(0, 6) << range(0, 3) << true;
    QTest::newRow("over budget: decoded again each play")
        << 3 << 2 << qint64(200) << -1 << 100 << range(0, 6) << range(0, 6) << true;
    QTest::newRow("for ever") << 3 << 0 << qint64(1000) << -1 << 50 << range(0, 50) << range(0, 3) << false;
    QTest::newRow("played once") << 4 << 1 << qint64(1000) << -1 << 100 << range(0, 4) << range(0, 4) << true;
    QTest::newRow("fewer good frames than said")
        << 5 << 2 << qint64(1000) << 3 << 100 << range(0, 6) << range(0, 3) << true;
    QTest::newRow("streaming, fewer good frames than said")
        << 5 << 1 << qint64(200) << 3 << 100 << range(0, 3) << range(0, 3) << true;
}

void tst_animation::planPlays()
{
    QFETCH(int, count);
    QFETCH(int, plays);
    QFETCH(qint64, budget);
    QFETCH(int, failAt);
    QFETCH(int, steps);
    QFETCH(std::vector<qint64>, shown);
    QFETCH(std::vector<qint64>, decoded);
    QFETCH(bool, finished);
    FramePlan plan(count, 100, plays, budget);
    const Run r = play(plan, steps, {}, failAt);
    QCOMPARE(r.shown, shown);
    QCOMPARE(r.decoded, decoded);
    QCOMPARE(r.finished, finished);
}

void tst_animation::planBoundsHolding()
{
    // 500 frames of 40 kB under a 1 MB budget: a few held at a time, each
    // play decoded again, in order, and the frames' own delays kept.
    FramePlan plan(500, 40'000, 0, 1'000'000, 3);
    QVERIFY(!plan.holdsAll());
    QCOMPARE(plan.window(), 4);
    std::vector<int> delays;
    for (int i = 0; i < 500; ++i)
        delays.push_back(20 + i % 7);
    const Run r = play(plan, 1200, delays);
    QCOMPARE(r.shown, range(0, 1200));
    QVERIFY(r.mostHeld <= 4 * 40'000);
    QCOMPARE(r.decoded.front(), 0);
    for (size_t i = 1; i < r.decoded.size(); ++i)
        QCOMPARE(r.decoded[i], r.decoded[i - 1] + 1);
    QCOMPARE(plan.delayOf(503), 20 + 3 % 7);
    // Frames that fit are held whole however long it plays.
    FramePlan small(10, 40'000, 0, 1'000'000);
    QVERIFY(small.holdsAll());
    QCOMPARE(play(small, 100).decoded, range(0, 10));
}

void tst_animation::playsFiles_data()
{
    QTest::addColumn<QString>("name");
    // Frames of 1600 bytes: held whole, or two at a time and decoded again each play.
    QTest::addColumn<qint64>("budget");
    for (const char* name : {"rgb.gif", "rgb.webp", "rgb.apng", "deep.apng", "grey.apng", "deepalpha.apng",
                             "deepgrey.apng", "rgb.avif", "rgb.jxl"}) {
        QTest::newRow(qPrintable(QString(name) + " held")) << name << AnimationPlayer::kDefaultBudgetBytes;
        QTest::newRow(qPrintable(QString(name) + " streamed")) << name << qint64(3200);
    }
}

void tst_animation::playsFiles()
{
    QFETCH(QString, name);
    QFETCH(qint64, budget);
    if (!QFile::exists(file(name)))
        QSKIP("ImageMagick, apngasm, avifenc or cjxl is not installed");
    // The still decode is the first frame, as thumbnails show it.
    const DecodeResult still = test::decoder().decode(file(name));
    QVERIFY(!isError(still));
    // Red, green and blue; the grey file's are greys of their brightness, half transparent.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    const QRgb greys[] = {qRgba(76, 76, 76, 128), qRgba(150, 150, 150, 128), qRgba(29, 29, 29, 128)};
    const QRgb halves[] = {qRgba(255, 0, 0, 128), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 128)};
    const QRgb* expected = name.contains(QLatin1String("grey"))      ? greys
                           : name == QLatin1String("deepalpha.apng") ? halves
                                                                     : colours;
    const QRgb first = pictureOf(still).image().pixelColor(5, 5).rgba();
    QVERIFY2(nearWithAlpha(first, expected[0]), qPrintable(QString::number(first, 16)));

    AnimationPlayer player(test::decoder().service());
    player.setBudget(budget);
    QSignalSpy started(&player, &AnimationPlayer::started);
    QSignalSpy shown(&player, &AnimationPlayer::frameShown);
    QSignalSpy finished(&player, &AnimationPlayer::finished);
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed = -1;
    connect(&player, &AnimationPlayer::frameShown, this, [&](const QImage&, qint64 position) {
        if (position == 5)
            elapsed = clock.elapsed();
    });
    const qint64 decodedHere = local::decodedHere(); // before: the frame-source cases decode here
    player.start(file(name));
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 6, 5000);
    QCOMPARE(started.size(), 1);
    QCOMPARE(player.plan()->holdsAll(), budget > 4800);
    QCOMPARE(started[0][0].toSize(), QSize(20, 20));
    QCOMPARE(started[0][1].toInt(), 3);
    // Two plays of three frames, in order, each its colour. (ImageMagick
    // writes no loop count into WebP, this libavif reads none, and this cjxl
    // keeps none from the GIF: those play for ever.)
    if (player.plan()->plays() != 0) {
        QCOMPARE(player.plan()->plays(), 2);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(shown.size(), 6);
    } else {
        QVERIFY(name.endsWith(".webp") || name.endsWith(".avif") || name.endsWith(".jxl"));
    }
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(shown[i][1].toLongLong(), qint64(i));
        const QRgb got = shown[i][0].value<QImage>().pixelColor(10, 10).rgba(); // unpremultiplied
        QVERIFY2(nearWithAlpha(got, expected[i % 3]), qPrintable(QString::number(got, 16)));
    }
    // Each frame's own delay, as its file gives it.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(player.plan()->delayOf(i), 50);
    // Five frames shown for 50 ms each before the last: 250 ms, give or take
    // a slow machine's scheduling.
    QVERIFY2(elapsed >= 240 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    // Every frame came from the decode worker.
    QCOMPARE(local::decodedHere(), decodedHere);
}

void tst_animation::apngComposition()
{
    if (!QFile::exists(file("parts.apng")))
        QSKIP("ImageMagick or apngasm is not installed");
    QFile f(file("parts.apng"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const ApngStructure s = parseApng(bytes, kMaxDecodePixels);
    QVERIFY(s.animated && s.sound);
    QCOMPARE(s.frames.size(), size_t(3));
    // The assembler stores the later frames as smaller regions.
    QVERIFY(s.frames[1].region.size() != QSize(20, 20) || s.frames[2].region.size() != QSize(20, 20));
    std::unique_ptr<FrameSource> source = FrameSource::open(bytes, QSize(), kMaxDecodePixels);
    QVERIFY(source);
    QImage frame;
    int delay = 0;
    const QPoint probes[] = {{5, 5}, {15, 15}, {15, 5}};
    const QRgb expected[3][3] = {{qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(255, 0, 0)},
                                 {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(255, 0, 0)},
                                 {qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)}};
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(source->next(frame, delay));
            QCOMPARE(frame.size(), QSize(20, 20));
            QCOMPARE(delay, 50);
            for (int p = 0; p < 3; ++p)
                QCOMPARE(frame.pixel(probes[p]), expected[i][p]);
        }
        QVERIFY(!source->next(frame, delay));
        source->rewind();
    }
    // Transparency: a region cleared after its frame (dispose to background),
    // a region replacing what was under it, and, with the third frame's
    // blending changed in the file, drawn over it instead.
    if (QFile a(file("alpha.apng")); a.open(QIODevice::ReadOnly)) {
        QByteArray alpha = a.readAll();
        const QPoint tl(5, 5), tr(15, 5), br(15, 15);
        const auto colours = [&](const QByteArray& bytes) {
            std::unique_ptr<FrameSource> src = FrameSource::open(bytes, QSize(), kMaxDecodePixels);
            QList<QList<QRgb>> out;
            QImage f;
            int d = 0;
            while (src && src->next(f, d))
                out << QList<QRgb>{f.pixel(tl), f.pixel(tr), f.pixel(br)};
            return out;
        };
        const QRgb none = 0, red = qRgb(255, 0, 0), lime = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
        QCOMPARE(colours(alpha), (QList<QList<QRgb>>{{red, none, none}, {red, none, blue}, {none, lime, none}}));
        const qsizetype third = alpha.indexOf("fcTL", alpha.indexOf("fcTL", alpha.indexOf("fcTL") + 1) + 1);
        QVERIFY(third > 0);
        alpha[third + 4 + 25] = 1; // blend over
        QCOMPARE(colours(alpha), (QList<QList<QRgb>>{{red, none, none}, {red, none, blue}, {red, lime, none}}));
    }
    // A frame region outside the canvas is refused before decoding.
    QByteArray bad = bytes;
    const qsizetype fctl = bad.indexOf("fcTL", bad.indexOf("fcTL") + 1);
    QVERIFY(fctl > 0);
    bad[fctl + 4 + 12 + 3] = char(30); // x offset 30 on a 20-wide canvas
    QVERIFY(!parseApng(bad, kMaxDecodePixels).animated || !FrameSource::open(bad, QSize(), kMaxDecodePixels));
}

void tst_animation::boundedOnLongGif()
{
    if (!QFile::exists(file("long.gif")))
        QSKIP("ImageMagick is not installed");
    AnimationPlayer player(test::decoder().service());
    player.setBudget(1 << 20); // 26 frames of 100x100 would fill it; 500 cannot be held
    QSignalSpy started(&player, &AnimationPlayer::started);
    qint64 mostHeld = 0;
    int mostFrames = 0;
    int shownCount = 0;
    bool inOrder = true;
    connect(&player, &AnimationPlayer::frameShown, this, [&](const QImage& frame, qint64 position) {
        mostHeld = std::max(mostHeld, player.heldBytes());
        mostFrames = std::max(mostFrames, player.heldFrames());
        inOrder = inOrder && position == shownCount && frame.size() == QSize(100, 100);
        ++shownCount;
    });
    player.start(file("long.gif"));
    QVERIFY(started.wait(10000));
    QCOMPARE(started[0][1].toInt(), 500);
    QVERIFY(!player.plan()->holdsAll());
    QTRY_VERIFY_WITH_TIMEOUT(shownCount >= 120, 20000);
    QVERIFY(inOrder);
    QVERIFY2(mostHeld <= (1 << 20), qPrintable(QString::number(mostHeld)));
    QVERIFY(mostFrames <= player.plan()->window());
}

void tst_animation::pauseHoldsTheFrame()
{
    if (!QFile::exists(file("long.gif")))
        QSKIP("ImageMagick is not installed");
    AnimationPlayer player(test::decoder().service());
    QSignalSpy shown(&player, &AnimationPlayer::frameShown);
    player.start(file("long.gif"));
    QTRY_VERIFY(shown.size() >= 3);
    player.setPaused(true);
    const int atPause = shown.size();
    // Another player of the same file goes on meanwhile: its 15 frames are
    // the time in which the paused one would have moved.
    AnimationPlayer going(test::decoder().service());
    QSignalSpy goingShown(&going, &AnimationPlayer::frameShown);
    going.start(file("long.gif"));
    QTRY_VERIFY(goingShown.size() >= 15);
    QCOMPARE(shown.size(), atPause);
    player.setPaused(false);
    QTRY_VERIFY(shown.size() > atPause + 3);
    QCOMPARE(shown.last()[1].toLongLong(), qint64(shown.size() - 1));
}

void tst_animation::stillPictureStaysIdle()
{
    // Ruled out by the first bytes: a still PNG, JPEG or simple WebP.
    for (const char* name : {"rgb1.png", "part2.png"})
        if (QFile f(file(name)); f.open(QIODevice::ReadOnly))
            QVERIFY(!FrameSource::mayAnimate(f.read(65536)));
    for (const char* name : {"rgb.gif", "rgb.webp", "rgb.apng", "parts.apng", "rgb.avif"})
        if (QFile f(file(name)); f.open(QIODevice::ReadOnly))
            QVERIFY2(FrameSource::mayAnimate(f.read(65536)), name);

    // A still AVIF too; a still JPEG XL is told by its worker, and the player
    // stays idle all the same.
    run("avifenc", {"-l", file("rgb1.png"), file("still.avif")});
    if (QFile f(file("still.avif")); f.open(QIODevice::ReadOnly))
        QVERIFY(!FrameSource::mayAnimate(f.read(65536)));
    run("cjxl", {file("rgb1.png"), file("still.jxl"), "-d", "0"});
    const QString path = file("still.png");
    QImage(8, 8, QImage::Format_RGB32).save(path);
    for (const QString& still : {path, file("still.jxl")}) {
        AnimationPlayer player(test::decoder().service());
        QSignalSpy started(&player, &AnimationPlayer::started);
        QSignalSpy failed(&player, &AnimationPlayer::failed);
        player.start(still);
        QVERIFY(!started.wait(300));
        QVERIFY(!player.isAnimating());
        QCOMPARE(failed.size(), 0);
    }
}

QTEST_MAIN(tst_animation)
#include "tst_animation.moc"
