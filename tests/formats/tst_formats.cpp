// AVIF, HEIF, JPEG XL, TIFF and SVG: files made at test time by each format's
// own encoder (SVGs written here), decoded whole and to a requested size;
// damaged and hostile files refused before the library sees them; colours
// converted to sRGB; SVGs drawn sharp at any size, with no reference outside
// them followed; and a decoder library missing at run time (hidden by
// bubblewrap) named in the message.
#include "common/CameraJpeg.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/formats/DisplayColour.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <dlfcn.h>
#include <link.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

using namespace mf;

namespace {

// The source every encoder gets: red on the left, blue on the right, a
// green band along the top (so a turn or a flip shows).
QImage sourcePicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            image.setPixel(x, y, qRgb(30, 30, 220));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(30, 200, 30));
    return image;
}

// The same with its blue half half transparent.
QImage translucentPicture()
{
    QImage image = sourcePicture().convertToFormat(QImage::Format_ARGB32);
    for (int y = 8; y < 48; ++y)
        for (int x = 32; x < 64; ++x)
            image.setPixel(x, y, qRgba(30, 30, 220, 128));
    return image;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void putBe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

void putLe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// The entry of a tag in the first directory of a little-endian classic TIFF.
qsizetype tiffEntry(const QByteArray& b, uint tag)
{
    auto le16 = [&](qsizetype p) { return uint(uchar(b[p])) | (uint(uchar(b[p + 1])) << 8); };
    const qsizetype ifd = qsizetype(uchar(b[4])) | (qsizetype(uchar(b[5])) << 8) | (qsizetype(uchar(b[6])) << 16);
    const uint n = le16(ifd);
    for (uint i = 0; i < n; ++i) {
        const qsizetype e = ifd + 2 + 12 * i;
        if (le16(e) == tag)
            return e;
    }
    return -1;
}

// Writes bits least significant first, as a JPEG XL codestream holds them.
struct BitWriter {
    QByteArray bytes;
    int bit = 0;
    void put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit % 8 == 0)
                bytes.append('\0');
            if (value >> i & 1)
                bytes[bytes.size() - 1] = char(uchar(bytes.back()) | (1 << (bit % 8)));
        }
    }
};

// A bare codestream whose size header declares a square of this side.
QByteArray jxlHeader(quint32 side)
{
    BitWriter w;
    w.put(0, 1); // not a multiple of 8
    w.put(3, 2); // 30-bit height
    w.put(side - 1, 30);
    w.put(1, 3);  // width = height
    w.put(0, 32); // padding
    return QByteArray("\xff\x0a", 2) + w.bytes;
}

// The source picture drawn as an SVG: the same bands, at the same size.
const QByteArray kDrawing = "<?xml version='1.0' encoding='UTF-8'?>\n<!-- red, blue, a green band -->\n"
                            "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
                            "<rect width='64' height='48' fill='rgb(220,30,30)'/>"
                            "<rect x='32' width='32' height='48' fill='rgb(30,30,220)'/>"
                            "<rect width='64' height='8' fill='rgb(30,200,30)'/></svg>\n";

// An SVG document of this size drawing `body`.
QByteArray svg(const QByteArray& size, const QByteArray& body = {})
{
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " + size + ">" + body +
           "</svg>";
}

// The bytes as a gzip stream (an SVGZ).
QByteArray gzipped(const QByteArray& bytes)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Whether any pixel is the pure red of the fixtures that must not be drawn.
bool anyRed(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), qRgb(255, 0, 0), 60) && qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}

} // namespace

class tst_formats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesEachFormat_data();
    void decodesEachFormat();
    void hostileFiles_data();
    void hostileFiles();
    void structuralChecks_data();
    void structuralChecks();
    void displayColour_data();
    void displayColour();
    void embeddedProfileConverted();
    void profileOfQtsReadersConverted_data();
    void profileOfQtsReadersConverted();
    void missingLibraryNamed_data();
    void missingLibraryNamed();
    void avifCropBox_data();
    void avifCropBox();
    void heifThumbnailStandsIn();
    void alphaKept_data();
    void alphaKept();
    void svgDrawnSharpAtAnySize();
    void svgNaturalSize_data();
    void svgNaturalSize();
    void svgFollowsNoReference();
    void svgAsRsvgConvertDraws();
    void suites_data();
    void suites();

private:
    // Runs an encoder; false (with the reason kept) when it is not installed.
    bool make(const QString& name, const QString& tool, QStringList args);
    QString file(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString source_;
    QStringList absent_;
};

bool tst_formats::make(const QString& name, const QString& tool, QStringList args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        absent_ << tool;
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0 || !QFile::exists(file(name))) {
        qWarning("%s failed: %s", qPrintable(tool), p.readAll().constData());
        return false;
    }
    return true;
}

void tst_formats::initTestCase()
{
    QVERIFY(dir_.isValid());
    source_ = file("source.png");
    QVERIFY(sourcePicture().save(source_));
    make("lossy.avif", "avifenc", {source_, file("lossy.avif")});
    make("lossless.avif", "avifenc", {"-l", source_, file("lossless.avif")});
    make("turned.avif", "avifenc", {"-l", "--irot", "1", source_, file("turned.avif")});
    make("lossy.heic", "heif-enc", {"-q", "90", "-o", file("lossy.heic"), source_});
    // 10 and 12 bits a channel, as phones write HDR photos, from a 16-bit copy.
    if (make("source16.png", "convert", {source_, "-depth", "16", "PNG48:" + file("source16.png")})) {
        make("deep10.heic", "heif-enc", {"-q", "90", "-b", "10", "-o", file("deep10.heic"), file("source16.png")});
        make("deep12.heic", "heif-enc", {"-q", "90", "-b", "12", "-o", file("deep12.heic"), file("source16.png")});
        make("deep10.avif", "avifenc", {"-d", "10", file("source16.png"), file("deep10.avif")});
        make("deep12.avif", "avifenc", {"-d", "12", file("source16.png"), file("deep12.avif")});
    }
    make("bare.jxl", "cjxl", {source_, file("bare.jxl"), "-d", "0", "--container=0"});
    make("boxed.jxl", "cjxl", {source_, file("boxed.jxl"), "-d", "1", "--container=1"});
    make("plain.tif", "convert", {source_, "-compress", "none", file("plain.tif")});
    make("lzw.tif", "convert", {source_, "-compress", "lzw", file("lzw.tif")});
    make("tiled.tif", "convert", {source_, "-define", "tiff:tile-geometry=16x16", file("tiled.tif")});
    make("big.tif", "convert", {source_, "TIFF64:" + file("big.tif")});
    make("turned.tif", "convert", {source_, "-orient", "LeftBottom", file("turned.tif")});
    // A JPEG whose EXIF turns it a quarter anticlockwise, carried over by cjxl
    // into the JPEG XL header's orientation.
    writeAll(file("turned.jpg"), mf::test::cameraJpeg(sourcePicture(), {QImage(), 8, std::nullopt, 0, {}}));
    make("turned.jxl", "cjxl", {file("turned.jpg"), file("turned.jxl")});
    // Crop boxes: 32 x 40 from (16, 8), which cuts away the green band.
    make("cropped.avif", "avifenc", {"-l", "--crop", "16,8,32,40", source_, file("cropped.avif")});
    make("cropped-turned.avif", "avifenc",
         {"-l", "--crop", "16,8,32,40", "--irot", "1", source_, file("cropped-turned.avif")});
    // With a thumbnail of at most 32 pixels a side: 32 x 24.
    make("thumbed.heic", "heif-enc", {"-q", "90", "-t", "32", "-o", file("thumbed.heic"), source_});
    // Half transparent, at 8, 10 and 12 bits a channel.
    QVERIFY(translucentPicture().save(file("translucent.png")));
    if (make("translucent16.png", "convert",
             {file("translucent.png"), "-depth", "16", "PNG64:" + file("translucent16.png")})) {
        make("alpha10.avif", "avifenc", {"-l", "-d", "10", file("translucent16.png"), file("alpha10.avif")});
        make("alpha12.avif", "avifenc", {"-l", "-d", "12", file("translucent16.png"), file("alpha12.avif")});
        make("alpha10.heic", "heif-enc",
             {"-q", "95", "-b", "10", "-o", file("alpha10.heic"), file("translucent16.png")});
    }
    make("alpha.avif", "avifenc", {"-l", file("translucent.png"), file("alpha.avif")});
    make("alpha.heic", "heif-enc", {"-q", "95", "-o", file("alpha.heic"), file("translucent.png")});
    make("alpha.jxl", "cjxl", {file("translucent.png"), file("alpha.jxl"), "-d", "0"});
    make("alpha.webp", "convert", {file("translucent.png"), "-define", "webp:lossless=true", file("alpha.webp")});
    make("alpha.tif", "convert", {file("translucent.png"), file("alpha.tif")});
    // A Display P3 picture with its profile, for the encoders to carry.
    QImage p3(32, 32, QImage::Format_RGB32);
    p3.fill(QColor(200, 100, 50));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QVERIFY(p3.save(file("p3.png")));
    make("p3.avif", "avifenc", {"-l", file("p3.png"), file("p3.avif")});
    make("p3.jpg", "convert", {file("p3.png"), "-quality", "100", file("p3.jpg")});
    make("p3.webp", "convert", {file("p3.png"), "-define", "webp:lossless=true", file("p3.webp")});
    make("p3.tif", "convert", {file("p3.png"), file("p3.tif")});
    make("p3.jxl", "cjxl", {file("p3.png"), file("p3.jxl"), "-d", "0"});
    writeAll(file("drawing.svg"), kDrawing);
    writeAll(file("drawing.svgz"), gzipped(kDrawing));
}

void tst_formats::decodesEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("avif lossy") << "lossy.avif" << QSize(64, 48) << 40;
    QTest::newRow("avif lossless") << "lossless.avif" << QSize(64, 48) << 2;
    QTest::newRow("avif turned a quarter") << "turned.avif" << QSize(48, 64) << 2;
    QTest::newRow("heic") << "lossy.heic" << QSize(64, 48) << 40;
    QTest::newRow("heic 10 bits") << "deep10.heic" << QSize(64, 48) << 40;
    QTest::newRow("heic 12 bits") << "deep12.heic" << QSize(64, 48) << 40;
    QTest::newRow("avif 10 bits") << "deep10.avif" << QSize(64, 48) << 40;
    QTest::newRow("avif 12 bits") << "deep12.avif" << QSize(64, 48) << 40;
    QTest::newRow("jxl codestream") << "bare.jxl" << QSize(64, 48) << 2;
    QTest::newRow("jxl container") << "boxed.jxl" << QSize(64, 48) << 30;
    QTest::newRow("tiff plain") << "plain.tif" << QSize(64, 48) << 0;
    QTest::newRow("tiff lzw") << "lzw.tif" << QSize(64, 48) << 0;
    QTest::newRow("tiff tiled") << "tiled.tif" << QSize(64, 48) << 0;
    QTest::newRow("bigtiff") << "big.tif" << QSize(64, 48) << 0;
    QTest::newRow("tiff turned a quarter") << "turned.tif" << QSize(48, 64) << 0;
    QTest::newRow("jxl turned a quarter") << "turned.jxl" << QSize(48, 64) << 40;
    QTest::newRow("svg") << "drawing.svg" << QSize(64, 48) << 1;
    QTest::newRow("svgz") << "drawing.svgz" << QSize(64, 48) << 1;
}

void tst_formats::decodesEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QSize, natural);
    QFETCH(int, tolerance);
    if (!QFile::exists(file(name)))
        QSKIP(qPrintable("the encoder is not installed: " + absent_.join(", ")));
    const DecodeResult whole = test::decoder().decode(file(name));
    QVERIFY2(!isError(whole), qPrintable(isError(whole) ? errorOf(whole).description : QString()));
    const Picture& p = pictureOf(whole);
    QCOMPARE(p.naturalSize(), natural);
    QCOMPARE(p.image().size(), natural);
    const QImage& im = p.image();
    if (natural == QSize(64, 48)) {
        QVERIFY2(near(im.pixel(10, 30), qRgb(220, 30, 30), tolerance), qPrintable(describe(im.pixel(10, 30))));
        QVERIFY2(near(im.pixel(54, 30), qRgb(30, 30, 220), tolerance), qPrintable(describe(im.pixel(54, 30))));
        QVERIFY2(near(im.pixel(30, 2), qRgb(30, 200, 30), tolerance), qPrintable(describe(im.pixel(30, 2))));
    } else {
        // A quarter turn anticlockwise: the green top is now the left edge,
        // the red left half now the bottom.
        QVERIFY2(near(im.pixel(2, 30), qRgb(30, 200, 30), tolerance), qPrintable(describe(im.pixel(2, 30))));
        QVERIFY2(near(im.pixel(30, 60), qRgb(220, 30, 30), tolerance), qPrintable(describe(im.pixel(30, 60))));
        QVERIFY2(near(im.pixel(30, 10), qRgb(30, 30, 220), tolerance), qPrintable(describe(im.pixel(30, 10))));
    }

    // Straight to a requested size; the natural size is still the file's own.
    const QSize small = natural / 4;
    const DecodeResult scaled = test::decoder().decode(file(name), small);
    QVERIFY(!isError(scaled));
    QCOMPARE(pictureOf(scaled).image().size(), small);
    QCOMPARE(pictureOf(scaled).naturalSize(), natural);
    // A size of other proportions than the picture's: the largest within it
    // that keeps them (the size asked for may come from a check that cannot
    // know how the picture turns or crops); a drawing is drawn to it.
    const DecodeResult square = test::decoder().decode(file(name), QSize(16, 16));
    QVERIFY(!isError(square));
    QCOMPARE(pictureOf(square).image().size(),
             p.vectorSource() ? QSize(16, 16) : natural.scaled(QSize(16, 16), Qt::KeepAspectRatio));
    // To fit a box (thumbnails, the preview): proportions kept.
    const DecodeResult fit = test::decoder().decodeFit(file(name), QSize(16, 16));
    QVERIFY(!isError(fit));
    QCOMPARE(pictureOf(fit).image().size(), natural.scaled(QSize(16, 16), Qt::KeepAspectRatio));
    QCOMPARE(pictureOf(fit).naturalSize(), natural);
    // From bytes the content alone says what they are.
    const DecodeResult fromBytes = test::decoder().decodeBytes(readAll(file(name)));
    QVERIFY(!isError(fromBytes));
    QCOMPARE(pictureOf(fromBytes).naturalSize(), natural);
}

void tst_formats::hostileFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("error");
    // Whether the structural check alone refuses it, before any library sees
    // the bytes (a bare codestream has no length to tell it is cut short).
    QTest::addColumn<bool>("byCheck");
    auto row = [](const QString& title, const char* name, const char* damage, int error, bool byCheck) {
        QTest::newRow(qPrintable(title)) << QString(name) << QString(damage) << error << byCheck;
    };
    for (const char* f : {"lossy.avif", "lossy.heic", "boxed.jxl", "lzw.tif", "tiled.tif"})
        row(QStringLiteral("%1 cut in half").arg(f), f, "half", kDamagedPicture, true);
    row("bare.jxl cut in half", "bare.jxl", "half", kDamagedPicture, false);
    row("avif cut inside the header", "lossy.avif", "head", kDamagedPicture, true);
    row("avif item box larger than its parent", "lossy.avif", "iloc-size", kDamagedPicture, true);
    row("avif top box past the end", "lossy.avif", "meta-size", kDamagedPicture, true);
    row("avif huge declared size", "lossy.avif", "ispe", kOutOfMemory, true);
    row("heic huge declared size", "lossy.heic", "ispe", kOutOfMemory, true);
    row("heic item box larger than its parent", "lossy.heic", "iloc-size", kDamagedPicture, true);
    row("jxl huge declared size", "", "jxl-huge", kOutOfMemory, true);
    row("jxl header only", "", "jxl-header", kDamagedPicture, false);
    row("tiff strip past the end", "plain.tif", "strip", kDamagedPicture, true);
    row("tiff huge width", "plain.tif", "width", kOutOfMemory, true);
    row("tiff directory past the end", "plain.tif", "ifd", kDamagedPicture, true);
    row("svg cut in half", "drawing.svg", "half", kDamagedPicture, false);
    row("heic identity item made of nothing", "", "heic-iden", kDamagedPicture, true);
    row("svg not well-formed", "", "svg-unclosed", kDamagedPicture, false);
    row("xml that is no svg", "", "svg-html", kDamagedPicture, true);
    row("svgz cut in half", "drawing.svgz", "half", kDamagedPicture, true);
    row("svgz of text that is no svg", "", "svgz-text", kDamagedPicture, true);
    row("svgz inflating past the bound", "", "svgz-bomb", kOutOfMemory, true);
}

void tst_formats::hostileFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(int, error);
    QFETCH(bool, byCheck);
    QByteArray b;
    if (!name.isEmpty()) {
        if (!QFile::exists(file(name)))
            QSKIP("the encoder is not installed");
        b = readAll(file(name));
    }
    auto patchBox = [&](const char* type, auto patch) {
        const qsizetype at = b.indexOf(type);
        QVERIFY2(at >= 4, type);
        patch(at);
    };
    if (damage == "half")
        b.truncate(b.size() / 2);
    else if (damage == "head")
        b.truncate(30);
    else if (damage == "iloc-size")
        patchBox("iloc", [&](qsizetype at) { putBe32(b, at - 4, 0x7fff0000); });
    else if (damage == "meta-size")
        patchBox("meta", [&](qsizetype at) { putBe32(b, at - 4, quint32(b.size() * 2)); });
    else if (damage == "ispe")
        patchBox("ispe", [&](qsizetype at) {
            putBe32(b, at + 8, 100000);
            putBe32(b, at + 12, 100000);
        });
    else if (damage == "jxl-huge")
        b = jxlHeader(100000) + QByteArray(64, '\0');
    else if (damage == "jxl-header")
        b = jxlHeader(64);
    else if (damage == "strip") {
        const qsizetype e = tiffEntry(b, 273);
        QVERIFY(e > 0);
        putLe32(b, e + 8, quint32(b.size() + 100));
    } else if (damage == "width") {
        const qsizetype e = tiffEntry(b, 256);
        QVERIFY(e > 0);
        b[e + 2] = 4; // LONG
        putLe32(b, e + 8, 1000000);
        const qsizetype h = tiffEntry(b, 257);
        b[h + 2] = 4;
        putLe32(b, h + 8, 1000000);
    } else if (damage == "ifd") {
        putLe32(b, 4, quint32(b.size() + 8));
    } else if (damage == "heic-iden") {
        // Found by fuzzing: its primary item is an identity ('iden') with no
        // 'dimg' reference, on which libheif asserts.
        b = QByteArray::fromBase64(
            "AAAAHGZ0eXBoZWljAAAAAG1pZjFoZWljbWlhZgAAAaxtZXRhAAAAAAAAACFoZGxyAAAAAAAAAABwaWN0MtgDADBhAAAAAAAAAAAAAA5waX"
            "RtAAAAAAACAAAAEGlkYXQAAAAAAEAAMgAAADhpbG9jAQAAAERAAAIAAQAAAAAAAAHQAAEAAAAAAAAARgACAAEAAAAAAAAAAQAAAAAAAAAI"
            "AAAAOGlpbmYAAAAAAAIAAAAVaW5mZQIAAAEAAQAAaHZjMQAAAAAVaW5mZQIAAAAAAgAAaWRlbgAAAADXaXBycAAAALVpcGNvAAAAdWh2Y0"
            "MBBAgAAAAAAAAAAAAe8AD8/fr6AAAPAyAAAQAXQAEMAf//"
            "BAgAAAMAnbgAAAMAAB66AkAhAAEAKkIBAQQIAAADAJ24AAADAAAeoCCBBNlurkprm4EBAwIAAAMAAgAAAwACECIAAQAGRAHBc8CJAAAAFG"
            "lzcGUAAAAAAAAAQAAAAEAAAAAUaXNwZQAAAAAAAABAAAAAMAAAABBwaXhpAAAAAAMKCgoAAAAaaXBtYQAAAAAAAAACAAECgQIAAgIDhAAA"
            "ABppcmVmAAAAAAAAAA5kaW1nAAIAVFxyAAAATm1kYXQAAABCKAGvE4D1Zsp2s9Z7f+"
            "0xWG5viMvluSSssyQFFCs9tLdxauTN9qCeyZKIdyG4sdX3xSpJ0sjWTk6RsMDhqKHTbwxO");
    } else if (damage == "svg-unclosed") {
        b = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='4' height='4'></svg>";
    } else if (damage == "svg-html") {
        b = "<?xml version='1.0'?>\n<html><body/></html>";
    } else if (damage == "svgz-text") {
        b = gzipped("plain words");
    } else if (damage == "svgz-bomb") {
        b = gzipped(svg("width='8' height='8'", QByteArray(65 << 20, ' ')));
    }
    if (QTest::currentTestFailed())
        return;
    const QString path = file("hostile.bin");
    writeAll(path, b);
    const PictureCheck check = checkPicture(detectFormat(b), b, kMaxDecodePixels);
    QCOMPARE(check.verdict != PictureCheck::Verdict::Sound, byCheck);
    const DecodeResult r = test::decoder().decode(path);
    QVERIFY2(isError(r), "a hostile file decoded");
    QCOMPARE(errorOf(r).number, error);
    const DecodeResult small = test::decoder().decode(path, QSize(8, 8));
    QVERIFY(isError(small));
    QCOMPARE(errorOf(small).number, error);
}

void tst_formats::structuralChecks_data()
{
    // Hand-made boxes: each verdict comes from the structure alone.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QSize>("size");
    using V = PictureCheck::Verdict;
    auto box = [](const char* type, const QByteArray& body) {
        QByteArray b(4, '\0');
        putBe32(b, 0, quint32(8 + body.size()));
        return b + QByteArray(type, 4) + body;
    };
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        putBe32(b, 0, v);
        return b;
    };
    const QByteArray ftyp = box("ftyp", QByteArray("avif") + u32(0) + "mif1avif");
    const QByteArray pitm = box("pitm", u32(0) + QByteArray("\0\1", 2));
    // One item, one extent: 4-byte offset and length, no base offset.
    auto iloc = [&](quint32 offset, quint32 length) {
        return box("iloc", u32(0) + QByteArray("\x44\x00\0\1\0\1\0\0\0\1", 10) + u32(offset) + u32(length));
    };
    auto ispe = [&](quint32 w, quint32 h) { return box("ispe", u32(0) + u32(w) + u32(h)); };
    const QByteArray ipma = box("ipma", u32(0) + u32(1) + QByteArray("\0\1\1\x81", 4));
    auto iprp = [&](quint32 w, quint32 h) { return box("iprp", box("ipco", ispe(w, h)) + ipma); };
    auto file = [&](const QByteArray& meta, qsizetype mdat) {
        return ftyp + box("meta", u32(0) + meta) + box("mdat", QByteArray(mdat, 'x'));
    };
    const QByteArray sound = file(pitm + iprp(640, 480) + iloc(0, 8), 16);
    QTest::newRow("heif sound") << sound << int(V::Sound) << QSize(640, 480);
    QTest::newRow("heif extent past the end")
        << file(pitm + iprp(640, 480) + iloc(0, 1 << 20), 16) << int(V::Truncated) << QSize();
    QTest::newRow("heif no primary item") << file(iprp(640, 480) + iloc(0, 8), 16) << int(V::Damaged) << QSize();
    QTest::newRow("heif over budget") << file(pitm + iprp(30000, 30000) + iloc(0, 8), 16) << int(V::TooLarge)
                                      << QSize();
    QTest::newRow("heif zero size") << file(pitm + iprp(0, 480) + iloc(0, 8), 16) << int(V::Damaged) << QSize();
    // A grid described in the item data box: the decoder allocates the
    // grid's own output size, whatever its ispe says.
    // Its tile (item 2) named by a 'dimg' reference, or (without) not at all.
    auto grid = [&](quint16 w, quint16 h, bool tiled = true) {
        const QByteArray infe = box("infe", QByteArray("\x02\0\0\0\0\1\0\0grid\0", 13)) +
                                box("infe", QByteArray("\x02\0\0\0\0\2\0\0hvc1\0", 13));
        const QByteArray iref = tiled ? box("iref", u32(0) + box("dimg", QByteArray("\0\1\0\1\0\2", 6))) : QByteArray();
        const QByteArray gridIloc =
            box("iloc", QByteArray("\x01\0\0\0\x44\x00\0\1\0\1\0\1\0\0\0\1", 16) + u32(0) + u32(8));
        const QByteArray descriptor = u32(0) + QByteArray(1, char(w >> 8)) + QByteArray(1, char(w)) +
                                      QByteArray(1, char(h >> 8)) + QByteArray(1, char(h));
        return file(pitm + box("iinf", u32(0) + QByteArray("\0\2", 2) + infe) + iref + iprp(640, 480) + gridIloc +
                        box("idat", descriptor),
                    16);
    };
    QTest::newRow("heif grid") << grid(640, 480) << int(V::Sound) << QSize(640, 480);
    QTest::newRow("heif grid of no tiles") << grid(640, 480, false) << int(V::Damaged) << QSize();
    QTest::newRow("heif grid larger than its ispe says") << grid(0xffff, 0xfff0) << int(V::TooLarge) << QSize();
    QTest::newRow("heif grid of no size") << grid(0, 480) << int(V::Damaged) << QSize();
    QByteArray shortBox = sound;
    putBe32(shortBox, ftyp.size() + 12, 4); // the first child of meta: shorter than its header
    QTest::newRow("heif box shorter than its header") << shortBox << int(V::Damaged) << QSize();
    QTest::newRow("heif cut in the file-type box") << ftyp.left(10) << int(V::Truncated) << QSize();

    // JPEG XL size headers: a multiple of 8, a ratio, and plain numbers.
    BitWriter div8;
    div8.put(1, 1);
    div8.put(5, 5); // height (5 + 1) * 8 = 48
    div8.put(4, 3); // ratio 3:2: width 72
    div8.put(0, 16);
    QTest::newRow("jxl ratio") << QByteArray("\xff\x0a", 2) + div8.bytes << int(V::Sound) << QSize(72, 48);
    BitWriter turned; // the same size, then the image metadata's orientation
    turned.put(1, 1);
    turned.put(5, 5);
    turned.put(4, 3);
    turned.put(0, 1); // not all defaults
    turned.put(1, 1); // extra fields
    turned.put(5, 3); // orientation 6: a quarter turn
    turned.put(0, 16);
    QTest::newRow("jxl turned") << QByteArray("\xff\x0a", 2) + turned.bytes << int(V::Sound) << QSize(48, 72);
    QTest::newRow("jxl square") << jxlHeader(1000) << int(V::Sound) << QSize(1000, 1000);
    QTest::newRow("jxl over budget") << jxlHeader(30000) << int(V::TooLarge) << QSize();
    QTest::newRow("jxl cut in the header") << jxlHeader(1000).left(4) << int(V::Truncated) << QSize();
    const QByteArray sig("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12);
    const QByteArray jftyp = box("ftyp", QByteArray("jxl ") + u32(0) + "jxl ");
    QTest::newRow("jxl container in parts")
        << sig + jftyp + box("jxlp", u32(0) + jxlHeader(1000).left(3)) + box("jxlp", u32(1) + jxlHeader(1000).mid(3))
        << int(V::Sound) << QSize(1000, 1000);
    QTest::newRow("jxl container without codestream") << sig + jftyp + box("Exif", "xx") << int(V::Damaged) << QSize();
    QTest::newRow("jxl container box past the end")
        << sig + jftyp + box("jxlc", jxlHeader(1000) + QByteArray(40, 'x')).left(24) << int(V::Truncated) << QSize();
    const QByteArray prolog = "\xef\xbb\xbf<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
                              "'svg11.dtd' [ <!ENTITY ns \"a>b]\"> ]>\n<!-- <svg> -->\n";
    QTest::newRow("svg after a byte-order mark, doctype and comment")
        << prolog + "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'/>" << int(V::Sound) << QSize();
    QTest::newRow("svg whose root is another element") << prolog + "<svgx/>" << int(V::Damaged) << QSize();
    QTest::newRow("svg cut in the prolog")
        << QByteArray("<?xml version='1.0'?><!-- never") << int(V::Truncated) << QSize();
    QTest::newRow("svg over the size bound") << svg("", QByteArray(64 << 20, ' ')) << int(V::TooLarge) << QSize();
    QTest::newRow("svgz") << gzipped(prolog + svg("")) << int(V::Sound) << QSize();
    QTest::newRow("svgz cut short") << gzipped(kDrawing).left(40) << int(V::Truncated) << QSize();
    QTest::newRow("jxl whole and parts") << sig + jftyp + box("jxlc", jxlHeader(8)) + box("jxlp", u32(0) + "x")
                                         << int(V::Damaged) << QSize();
}

void tst_formats::structuralChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, verdict);
    QFETCH(QSize, size);
    const PictureFormat format = detectFormat(bytes);
    QVERIFY(format != PictureFormat::Unknown);
    const PictureCheck check = checkPicture(format, bytes, 400'000'000);
    QCOMPARE(int(check.verdict), verdict);
    if (size.isValid())
        QCOMPARE(check.size, size);
}

void tst_formats::displayColour_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QRgb>("expected");
    QTest::addColumn<int>("tolerance");
    auto filled = [](QImage::Format format, QRgba64 c) {
        QImage i(4, 4, format);
        i.fill(QColor::fromRgba64(c));
        return i;
    };
    const QImage plain = filled(QImage::Format_RGB32, QRgba64::fromRgba(200, 100, 50, 255));
    QTest::newRow("unspecified: as it is") << plain << 2 << 2 << qRgb(200, 100, 50) << 0;
    QTest::newRow("bt709: as it is") << plain << 1 << 13 << qRgb(200, 100, 50) << 0;
    const QColor p3 =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(QColor(200, 100, 50));
    QTest::newRow("display p3") << plain << 12 << 13 << p3.rgb() << 1;
    // PQ: 0.5845 is 203 cd/m2, reference white; 0.4272 is 44 cd/m2, a fifth of it.
    const QImage pqWhite = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(38305, 38305, 38305, 65535));
    QTest::newRow("pq reference white") << pqWhite << 9 << 16 << qRgb(255, 255, 255) << 2;
    const QImage pqGrey = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(28000, 28000, 28000, 65535));
    QTest::newRow("pq below white: kept") << pqGrey << 9 << 16 << qRgb(128, 128, 128) << 2;
    const QImage pqBright = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(49151, 49151, 49151, 65535));
    QTest::newRow("pq highlight: white") << pqBright << 9 << 16 << qRgb(255, 255, 255) << 0;
    // HLG: reference white is three quarters of the signal.
    const QImage hlgWhite = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(49151, 49151, 49151, 65535));
    QTest::newRow("hlg reference white") << hlgWhite << 9 << 18 << qRgb(255, 255, 255) << 2;
    const QImage hlgGrey = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(32768, 32768, 32768, 65535));
    QTest::newRow("hlg half signal") << hlgGrey << 9 << 18 << qRgb(137, 137, 137) << 2;
    // Pure BT.2020 green lies outside sRGB: no red, all green.
    const QImage green = filled(QImage::Format_RGBA64, QRgba64::fromRgba64(0, 38305, 0, 65535));
    QTest::newRow("pq wide green clipped") << green << 9 << 16 << qRgb(0, 255, 0) << 2;
}

void tst_formats::displayColour()
{
    QFETCH(QImage, image);
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(QRgb, expected);
    QFETCH(int, tolerance);
    ColourDescription colour;
    colour.primaries = primaries;
    colour.transfer = transfer;
    const QImage out = toDisplaySrgb(image, colour);
    QVERIFY(out.depth() == 32);
    QVERIFY2(near(out.pixel(1, 1), expected, tolerance),
             qPrintable(describe(out.pixel(1, 1)) + " expected " + describe(expected)));
}

void tst_formats::embeddedProfileConverted()
{
    // A Display P3 colour shown as sRGB is not the same numbers.
    const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(QColor(200, 100, 50));
    int tried = 0;
    for (const char* name : {"p3.avif", "p3.jxl"}) {
        if (!QFile::exists(file(name)))
            continue;
        ++tried;
        const DecodeResult r = test::decoder().decode(file(name));
        QVERIFY2(!isError(r), qPrintable(QString(name) + ": " + (isError(r) ? errorOf(r).description : QString())));
        const QRgb got = pictureOf(r).image().pixel(5, 5);
        QVERIFY2(near(got, expected.rgb(), 3),
                 qPrintable(QString(name) + ": " + describe(got) + " expected " + describe(expected.rgb())));
    }
    if (!tried)
        QSKIP("avifenc and cjxl are not installed");
}

void tst_formats::profileOfQtsReadersConverted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("png") << "p3.png" << 1;
    QTest::newRow("jpeg") << "p3.jpg" << 3;
    QTest::newRow("webp") << "p3.webp" << 1;
    QTest::newRow("tiff") << "p3.tif" << 1;
}

// The formats Qt reads itself are converted too: a Display P3 profile
// embedded in a PNG, a JPEG, a WebP and a TIFF (ImageMagick carries it over).
void tst_formats::profileOfQtsReadersConverted()
{
    QFETCH(QString, name);
    QFETCH(int, tolerance);
    if (!QFile::exists(file(name)))
        QSKIP(qPrintable("the encoder is not installed: " + absent_.join(", ")));
    const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(QColor(200, 100, 50));
    const DecodeResult r = test::decoder().decode(file(name));
    QVERIFY(!isError(r));
    QVERIFY2(near(pictureOf(r).image().pixel(5, 5), expected.rgb(), tolerance),
             qPrintable(describe(pictureOf(r).image().pixel(5, 5)) + " expected " + describe(expected.rgb())));
}

void tst_formats::missingLibraryNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("package");
    QTest::newRow("avif") << "lossy.avif"
                          << "libavif.so.15"
                          << "libavif15";
    QTest::newRow("heic") << "lossy.heic"
                          << "libheif.so.1"
                          << "libheif1";
    QTest::newRow("jxl") << "bare.jxl"
                         << "libjxl.so.0.7"
                         << "libjxl0.7";
    QTest::newRow("tiff") << "plain.tif"
                          << "plugin:tiff"
                          << "qt6-image-formats-plugins";
    QTest::newRow("svg") << "drawing.svg"
                         << "librsvg-2.so.2"
                         << "librsvg2-2";
}

void tst_formats::missingLibraryNamed()
{
    // The real library is hidden from a child process (an empty file bound
    // over it in a private mount namespace), so the decoder meets a system
    // without it.
    QFETCH(QString, name);
    QFETCH(QString, library);
    QFETCH(QString, package);
    if (!QFile::exists(file(name)))
        QSKIP("the encoder is not installed");
    if (QStandardPaths::findExecutable("bwrap").isEmpty())
        QSKIP("bubblewrap is not installed");
    QString hidden;
    if (library == "plugin:tiff") {
        for (const QString& dir : QCoreApplication::libraryPaths())
            if (QFile::exists(dir + "/imageformats/libqtiff.so"))
                hidden = QFileInfo(dir + "/imageformats/libqtiff.so").canonicalFilePath();
    } else if (void* h =
                   dlopen(qPrintable(library), RTLD_LAZY | RTLD_NOLOAD) ?: dlopen(qPrintable(library), RTLD_LAZY)) {
        link_map* map = nullptr;
        if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map)
            hidden = QFileInfo(QString::fromLocal8Bit(map->l_name)).canonicalFilePath();
    }
    if (hidden.isEmpty())
        QSKIP("the library is not installed here");
    QProcess child;
    child.start("bwrap", {"--dev-bind", "/", "/", "--ro-bind", "/dev/null", hidden, "--",
                          QCoreApplication::applicationFilePath(), "--decode", file(name)});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    if (child.exitCode() != 0 && out.isEmpty())
        QSKIP(qPrintable("bubblewrap cannot run here: " + QString::fromUtf8(child.readAllStandardError())));
    QVERIFY2(out.startsWith(QString::number(kComponentMissing) + "|"), qPrintable(out));
    QVERIFY2(out.contains(package), qPrintable(out));
    QVERIFY2(!out.contains("damaged", Qt::CaseInsensitive), qPrintable(out));
}

void tst_formats::avifCropBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    // Cropped: red on the left, blue on the right, no green band on top.
    QTest::newRow("crop box") << "cropped.avif" << QSize(32, 40) << QPoint(4, 2) << QPoint(28, 2);
    // Cropped, then turned a quarter anticlockwise: red at the bottom, blue on top.
    QTest::newRow("crop box, then turned") << "cropped-turned.avif" << QSize(40, 32) << QPoint(2, 28) << QPoint(2, 4);
}

// A crop box shows cropped, as other readers show it; the checks know the
// cropped size, so a fit to a box keeps the cropped proportions.
void tst_formats::avifCropBox()
{
    QFETCH(QString, name);
    QFETCH(QSize, natural);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    if (!QFile::exists(file(name)))
        QSKIP(qPrintable("the encoder is not installed: " + absent_.join(", ")));
    const DecodeResult r = test::decoder().decode(file(name));
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const QImage& im = pictureOf(r).image();
    QCOMPARE(pictureOf(r).naturalSize(), natural);
    QCOMPARE(im.size(), natural);
    QVERIFY2(near(im.pixel(red), qRgb(220, 30, 30), 2), qPrintable(describe(im.pixel(red))));
    QVERIFY2(near(im.pixel(blue), qRgb(30, 30, 220), 2), qPrintable(describe(im.pixel(blue))));
    QCOMPARE(checkPicture(PictureFormat::Avif, readAll(file(name)), kMaxDecodePixels).size, natural);
    const DecodeResult fit = test::decoder().decodeFit(file(name), QSize(16, 16));
    QVERIFY(!isError(fit));
    QCOMPARE(pictureOf(fit).image().size(), natural.scaled(QSize(16, 16), Qt::KeepAspectRatio));
}

// The item locations of a HEIF file (versions 0 and 1, no extent index):
// the first extent of each item whose data is in the file, as (offset, length).
QMap<quint32, QPair<qint64, qint64>> heifExtents(const QByteArray& b)
{
    QMap<quint32, QPair<qint64, qint64>> out;
    const qsizetype at = b.indexOf("iloc");
    if (at < 4)
        return out;
    auto be = [&](qsizetype p, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | uchar(b[p + i]);
        return v;
    };
    const int version = uchar(b[at + 4]);
    const int offsetSize = uchar(b[at + 8]) >> 4, lengthSize = uchar(b[at + 8]) & 15;
    const int baseSize = uchar(b[at + 9]) >> 4;
    qsizetype p = at + 10;
    const int items = int(be(p, 2));
    p += 2;
    for (int i = 0; i < items; ++i) {
        const quint32 id = quint32(be(p, 2));
        const bool inFile = version < 1 || (be(p + 2, 2) & 15) == 0; // not in the item data box
        p += 2 + (version >= 1 ? 2 : 0) + 2;                         // id, construction method, data reference
        const qint64 base = qint64(be(p, baseSize));
        p += baseSize;
        const int extents = int(be(p, 2));
        p += 2;
        for (int e = 0; e < extents; ++e, p += offsetSize + lengthSize)
            if (e == 0 && inFile)
                out[id] = {base + qint64(be(p, offsetSize)), qint64(be(p + offsetSize, lengthSize))};
    }
    return out;
}

// Asked for a size its embedded thumbnail covers, a HEIF picture decodes from
// the thumbnail: shown by a file whose main picture's data is spoiled (its
// first length field made huge), which decodes at small sizes and not whole.
void tst_formats::heifThumbnailStandsIn()
{
    if (!QFile::exists(file("thumbed.heic")))
        QSKIP(qPrintable("the encoder is not installed: " + absent_.join(", ")));
    QByteArray b = readAll(file("thumbed.heic"));
    // The picture's coded data and its thumbnail's; the encoder writes the
    // picture's first.
    const auto extents = heifExtents(b);
    QCOMPARE(extents.size(), 2);
    putBe32(b, extents.first().first, 0x7fffffff);
    const QString spoiled = file("spoiled.heic");
    writeAll(spoiled, b);

    const DecodeResult whole = test::decoder().decode(spoiled);
    QVERIFY2(isError(whole), "the main picture's data is not spoiled: the test shows nothing");
    struct Case {
        QSize box;
        QSize shown;
    };
    for (const Case& c : {Case{QSize(32, 24), QSize(32, 24)}, Case{QSize(20, 20), QSize(20, 15)}}) {
        const DecodeResult r =
            c.box == c.shown ? test::decoder().decode(spoiled, c.box) : test::decoder().decodeFit(spoiled, c.box);
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
        const QImage& im = pictureOf(r).image();
        QCOMPARE(im.size(), c.shown);
        QCOMPARE(pictureOf(r).naturalSize(), QSize(64, 48));
        const int w = im.width(), h = im.height();
        QVERIFY2(near(im.pixel(w / 6, h * 3 / 4), qRgb(220, 30, 30), 40),
                 qPrintable(describe(im.pixel(w / 6, h * 3 / 4))));
        QVERIFY2(near(im.pixel(w * 5 / 6, h * 3 / 4), qRgb(30, 30, 220), 40),
                 qPrintable(describe(im.pixel(w * 5 / 6, h * 3 / 4))));
    }
    // Larger than the thumbnail: the main picture is needed, and it is spoiled.
    QVERIFY(isError(test::decoder().decodeFit(spoiled, QSize(40, 40))));
    const DecodeResult sound = test::decoder().decodeFit(file("thumbed.heic"), QSize(40, 40));
    QVERIFY(!isError(sound));
    QCOMPARE(pictureOf(sound).image().size(), QSize(40, 30));
}

void tst_formats::alphaKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("png") << "translucent.png" << 0;
    // ImageMagick tags its 16-bit copy with its own primaries: a few levels off.
    QTest::newRow("png, 16 bits") << "translucent16.png" << 8;
    QTest::newRow("avif") << "alpha.avif" << 2;
    QTest::newRow("avif, 10 bits") << "alpha10.avif" << 2;
    QTest::newRow("avif, 12 bits") << "alpha12.avif" << 2;
    QTest::newRow("heic") << "alpha.heic" << 30;
    QTest::newRow("heic, 10 bits") << "alpha10.heic" << 30;
    QTest::newRow("jxl") << "alpha.jxl" << 2;
    QTest::newRow("webp") << "alpha.webp" << 2;
    QTest::newRow("tiff") << "alpha.tif" << 2;
}

// Transparency at every depth, as the file has it: the red part opaque, the
// blue part half transparent, at its own size and fitted into a thumbnail.
void tst_formats::alphaKept()
{
    QFETCH(QString, name);
    QFETCH(int, tolerance);
    if (!QFile::exists(file(name)))
        QSKIP(qPrintable("the encoder is not installed: " + absent_.join(", ")));
    for (const QSize box : {QSize(), QSize(32, 32)}) {
        const DecodeResult r =
            box.isEmpty() ? test::decoder().decode(file(name)) : test::decoder().decodeFit(file(name), box);
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
        const QImage& im = pictureOf(r).image();
        const QRgb red = im.pixelColor(im.width() / 6, im.height() * 5 / 8).rgba();
        const QRgb blue = im.pixelColor(im.width() * 5 / 6, im.height() * 5 / 8).rgba();
        QVERIFY2(near(red, qRgb(220, 30, 30), tolerance) && qAlpha(red) == 255,
                 qPrintable(describe(red) + QString::number(qAlpha(red))));
        QVERIFY2(near(blue, qRgb(30, 30, 220), tolerance) && qAbs(qAlpha(blue) - 128) <= qMax(2, tolerance / 3),
                 qPrintable(describe(blue) + QString::number(qAlpha(blue))));
    }
}

// Writes what a format's own tool (or a careful reader) makes of a file, as
// an 8-bit RGBA PNG at `out`; false when it refuses the file.
bool writeReference(const QString& tool, const QString& path, const QString& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (tool == QLatin1String("djxl-pam")) {
        // djxl's PAM, read here: this djxl states a picture of 9 to 12 bits
        // with alpha at its own MAXVAL but writes its samples at 16 bits (its
        // PNG of such a picture is wrong the same way).
        const QString pam = out + QStringLiteral(".pam");
        p.start(QStringLiteral("djxl"), {path, pam});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return false;
        QFile f(pam);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = f.readAll();
        const qsizetype end = bytes.indexOf("ENDHDR\n");
        QMap<QByteArray, int> header;
        for (const QByteArray& line : bytes.left(end).split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2)
                header[words[0]] = words[1].toInt();
        }
        const int w = header.value("WIDTH"), h = header.value("HEIGHT"), depth = header.value("DEPTH");
        if (end < 0 || depth != 4 || header.value("MAXVAL") <= 255 ||
            bytes.size() - end - 7 < qint64(w) * h * depth * 2)
            return false;
        const auto* samples = reinterpret_cast<const uchar*>(bytes.constData() + end + 7);
        const auto sample = [&](qint64 i) { return (samples[2 * i] << 8) | samples[2 * i + 1]; };
        int top = header.value("MAXVAL");
        for (qint64 i = 0; i < qint64(w) * h * depth; ++i)
            top = std::max(top, sample(i) > top ? 65535 : top);
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const qint64 i = (qint64(y) * w + x) * 4;
                const auto eight = [&](int c) { return int((qint64(sample(i + c)) * 255 + top / 2) / top); };
                image.setPixel(x, y, qRgba(eight(0), eight(1), eight(2), eight(3)));
            }
        return image.save(out);
    }
    if (tool == QLatin1String("convert")) {
        p.start(tool, {path, QStringLiteral("PNG32:") + out});
    } else if (tool == QLatin1String("djxl")) {
        p.start(tool, {path, out});
    } else {
        // libpng's reading through PIL: 16-bit grey narrowed, not clipped,
        // tRNS applied; and a gAMA other than sRGB's applied for an sRGB
        // screen, as a PNG viewer is to show it.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
gamma = im.info.get('gamma')
depth = open(sys.argv[1], 'rb').read()[24]
key = im.info.get('transparency')
if im.mode in ('I', 'I;16', 'I;16B'):
    im = im.point(lambda v: v / 257).convert('L')
if im.mode in ('1', 'L') and isinstance(key, int):
    # PIL compares a grey key of fewer than 8 bits with the widened samples.
    key = key * 255 // ((1 << depth) - 1) if depth < 8 else key >> 8 if depth == 16 else key
    grey = im.convert('L')
    im = Image.merge('RGBA', (grey, grey, grey, grey.point(lambda v: 0 if v == key else 255)))
im = im.convert('RGBA')
if gamma and abs(gamma - 1 / 2.2) > 0.01:
    def srgb(v):
        linear = (v / 255) ** (1 / gamma)
        return round(255 * (12.92 * linear if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055))
    table = [srgb(v) for v in range(256)]
    r, g, b, a = im.split()
    im = Image.merge('RGBA', (r.point(table), g.point(table), b.point(table), a))
im.save(sys.argv[2])
)"),
                                                     path, out});
    }
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           QFile::exists(out);
}

// The mean difference of two pictures as a person sees them over any
// background: alpha, and each colour weighted by its alpha (or, where the
// reference's alpha is not to be trusted, the colours alone).
double meanDifference(const QImage& a, const QImage& b, bool withAlpha)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (!withAlpha) {
                p |= 0xff000000;
                q |= 0xff000000;
            }
            sum += qAbs(qAlpha(p) - qAlpha(q));
            for (const int shift : {16, 8, 0})
                sum += qAbs(int((p >> shift) & 0xff) * qAlpha(p) - int((q >> shift) & 0xff) * qAlpha(q)) / 255;
        }
    return double(sum) / (4.0 * x.width() * x.height());
}

// An SVG is drawn afresh at the size it is shown: enlarged, its edges stay
// edges (a small picture scaled up would blend the colours at the seam).
void tst_formats::svgDrawnSharpAtAnySize()
{
    const DecodeResult r = test::decoder().decode(file("drawing.svg"));
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const Picture& p = pictureOf(r);
    QVERIFY(p.vectorSource());
    QCOMPARE(p.vectorSource()->mimeType(), QString("image/svg+xml"));
    QCOMPARE(p.vectorSource()->originalBytes(), kDrawing);
    const auto sharp = [](const QImage& im) {
        // Four times the natural size: the red and blue halves meet between
        // columns 127 and 128, the green band ends above row 32.
        return im.size() == QSize(256, 192) && im.pixel(127, 100) == qRgb(220, 30, 30) &&
               im.pixel(128, 100) == qRgb(30, 30, 220) && im.pixel(60, 31) == qRgb(30, 200, 30) &&
               im.pixel(60, 32) == qRgb(220, 30, 30);
    };
    QVERIFY(sharp(p.rendered(QSize(256, 192))));
    QVERIFY(sharp(pictureOf(test::decoder().decode(file("drawing.svgz"), QSize(256, 192))).image()));
    // Fitted to a box larger than itself, it stays at its natural size (the
    // one who shows it draws it larger, afresh).
    const DecodeResult fit = test::decoder().decodeFit(file("drawing.svg"), QSize(500, 500));
    QVERIFY(!isError(fit));
    QCOMPARE(pictureOf(fit).image().size(), QSize(64, 48));
    QVERIFY(sharp(pictureOf(fit).rendered(QSize(256, 192))));
}

void tst_formats::svgNaturalSize_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QSize>("natural");
    QTest::newRow("pixels") << QByteArray("width='30' height='20'") << QSize(30, 20);
    QTest::newRow("inches, at 96 an inch") << QByteArray("width='1in' height='0.5in'") << QSize(96, 48);
    QTest::newRow("millimetres") << QByteArray("width='25.4mm' height='12.7mm'") << QSize(96, 48);
    QTest::newRow("fractions rounded up") << QByteArray("width='10.5' height='10.2'") << QSize(11, 11);
    QTest::newRow("a viewBox alone") << QByteArray("viewBox='0 0 120 80'") << QSize(120, 80);
    QTest::newRow("relative, with a viewBox")
        << QByteArray("width='100%' height='100%' viewBox='10 10 50 25'") << QSize(50, 25);
    QTest::newRow("larger than a side may be") << QByteArray("width='1000000' height='500000'") << QSize(65535, 32768);
}

// The natural size is the document's, as desktops and librsvg's own tools
// take it; a size beyond any picture's is bounded, and what is drawn of it
// with no size asked for is bounded too.
void tst_formats::svgNaturalSize()
{
    QFETCH(QByteArray, size);
    QFETCH(QSize, natural);
    const DecodeResult r = test::decoder().decodeBytes(svg(size, "<rect width='100%' height='100%' fill='teal'/>"));
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    QCOMPARE(pictureOf(r).naturalSize(), natural);
    const QSize drawn = pictureOf(r).image().size();
    QVERIFY(qint64(drawn.width()) * drawn.height() <= 4096ll * 4096);
    QVERIFY(qAbs(double(drawn.width()) / drawn.height() - double(natural.width()) / natural.height()) < 0.05);
}

// Only the file's bytes are drawn: a picture, a style sheet or another
// document referred to by a file: address or a relative name is not read,
// by librsvg itself (no base file) nor, in the worker, past its confinement.
// The same picture embedded as a data: address is drawn, so the test sees it.
void tst_formats::svgFollowsNoReference()
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save(file("red.png")));
    writeAll(file("red.css"), "rect { fill: #ff0000 !important; }");
    writeAll(file("red.svg"), svg("width='8' height='8'", "<rect id='r' width='8' height='8' fill='#ff0000'/>"));
    const QByteArray url = QUrl::fromLocalFile(dir_.path()).toEncoded() + "/";
    const auto document = [&](const QByteArray& picture) {
        return "<?xml version='1.0'?>\n<?xml-stylesheet type='text/css' href='" + url + "red.css'?>\n" +
               svg("width='64' height='16'", "<style>@import url(" + url +
                                                 "red.css);</style><rect width='64' height='16' fill='white'/>"
                                                 "<image width='16' height='16' xlink:href='" +
                                                 picture +
                                                 "'/>"
                                                 "<image x='16' width='16' height='16' xlink:href='red.png'/>"
                                                 "<use x='32' xlink:href='" +
                                                 url +
                                                 "red.svg#r'/>"
                                                 "<image x='48' width='16' height='16' xlink:href='" +
                                                 url + "red.svg'/>");
    };
    const QByteArray outside = document(url + "red.png");
    writeAll(file("refers.svg"), outside);
    // In this process, librsvg alone; then as the program draws it.
    const DecodeResult here = formats::decodeWholeFile(PictureFormat::Svg, outside, QSize(), kMaxDecodePixels);
    QVERIFY2(!isError(here), qPrintable(isError(here) ? errorOf(here).description : QString()));
    QVERIFY(!anyRed(pictureOf(here).image()));
    const DecodeResult shown = test::decoder().decode(file("refers.svg"));
    QVERIFY2(!isError(shown), qPrintable(isError(shown) ? errorOf(shown).description : QString()));
    QVERIFY(!anyRed(pictureOf(shown).image()));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "png");
    const DecodeResult embedded = test::decoder().decodeBytes(document("data:image/png;base64," + png.toBase64()));
    QVERIFY(!isError(embedded));
    QVERIFY(near(pictureOf(embedded).image().pixel(8, 8), qRgb(255, 0, 0), 2));
    QVERIFY(!anyRed(pictureOf(embedded).image().copy(16, 0, 48, 16)));
}

// What the program draws matches librsvg's own converter's drawing of the
// same file at the same size: gradients, strokes, transparency, a transform.
void tst_formats::svgAsRsvgConvertDraws()
{
    if (QStandardPaths::findExecutable("rsvg-convert").isEmpty())
        QSKIP("rsvg-convert is not installed (librsvg2-bin)");
    const QByteArray doc =
        svg("width='80' height='60' viewBox='0 0 40 30'",
            "<defs><linearGradient id='g' x2='1'><stop offset='0' stop-color='gold'/>"
            "<stop offset='1' stop-color='navy'/></linearGradient></defs>"
            "<rect width='40' height='30' fill='url(#g)'/>"
            "<circle cx='14' cy='15' r='9' fill='none' stroke='crimson' stroke-width='3' opacity='0.7'/>"
            "<path d='M22 4 L38 26 L22 26 Z' fill='seagreen' fill-opacity='0.5' transform='rotate(5 30 15)'/>");
    writeAll(file("mixed.svg"), doc);
    QProcess convert;
    convert.start("rsvg-convert", {"-w", "160", "-h", "120", "-o", file("mixed.png"), file("mixed.svg")});
    QVERIFY(convert.waitForFinished(30000) && convert.exitCode() == 0);
    const QImage expected = QImage(file("mixed.png")).convertToFormat(QImage::Format_ARGB32);
    const DecodeResult r = test::decoder().decode(file("mixed.svg"), QSize(160, 120));
    QVERIFY(!isError(r));
    QCOMPARE(pictureOf(r).naturalSize(), QSize(80, 60));
    const QImage drawn = pictureOf(r).image().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)),
                              qAbs(qAlpha(a) - qAlpha(b))});
        }
    QVERIFY2(worst <= 2, qPrintable(QString("a channel differs by %1").arg(worst)));
}

void tst_formats::suites_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("tool");
    // The files held to the tool's reading ("g-*" or names), each against its
    // own reading or, written "PATTERN=FILE", another file's of the same picture.
    QTest::addColumn<QStringList>("shownRight");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("withAlpha");
    QTest::addColumn<QStringList>("toolRefuses"); // files the tool cannot write as PNG: decoded, not compared
    QTest::addColumn<QStringList>("refused");     // bad files, each a clear error
    // The BMP suite's good files, and the questionable ones careful readers
    // agree on: channel masks of every width (11-11-10, 10-10-10-2, 7-1-8-7,
    // ...), alpha masks, a zero alpha channel taken as opaque.
    QTest::newRow("bmp suite") << "bmpsuite"
                               << "convert"
                               << QStringList{"g-*", "q-rgb32-111110.bmp", "q-rgb32-7187.bmp", "q-rgba32-1010102.bmp",
                                              "q-rgb32-xbgr.bmp", "q-rgb32fakealpha.bmp", "q-rgba32-61754.bmp",
                                              "q-rgba32-81284.bmp", "q-rgba16-5551.bmp", "q-rgb32h52.bmp",
                                              "q-rgba32h56.bmp", "q-rgba32-1.bmp", "q-rgba32-2.bmp",
                                              "q-rgb16faketrns.bmp",
                                              // OS/2 headers of every kind, against the same picture
                                              // with a Windows one (ImageMagick reads some of them wrong)
                                              "q-pal8os2*.bmp=g-pal8.bmp"}
                               // ImageMagick takes a 32-bit file's fourth byte as alpha.
                               << 3.0 << false
                               << QStringList()
                               // Bad files but for fields nothing needs (the pixel data's size, the
                               // file's size, the density) and an index past the palette, shown
                               // black: those are shown as they are.
                               << QStringList{"b-badbitcount.bmp",
                                              "b-badheadersize.bmp",
                                              "b-badpalettesize.bmp",
                                              "b-badplanes.bmp",
                                              "b-badrle*.bmp",
                                              "b-badwidth.bmp",
                                              "b-reallybig.bmp",
                                              "b-rgb16-880.bmp",
                                              "b-rletopdown.bmp",
                                              "b-shortfile.bmp",
                                              "x-*.bmp"};
    QTest::newRow("png suite") << "pngsuite"
                               << "pil" << QStringList{"*"} << 2.0 << true << QStringList() << QStringList();
    // One photograph in the eight EXIF orientations, each shown upright: as
    // the one stored upright.
    QTest::newRow("exif orientations") << "exif"
                                       << "convert"
                                       << QStringList{"Landscape_*.jpg=Landscape_1.jpg",
                                                      "Portrait_*.jpg=Portrait_1.jpg"}
                                       << 3.0 << true << QStringList() << QStringList();
    QTest::newRow("jxl conformance") << "jxl"
                                     << "djxl" << QStringList{"*"} << 3.0
                                     << true
                                     // premultiplied alpha and floating point, which PNG cannot hold
                                     << QStringList{"alpha_premultiplied.jxl", "lossless_pfm.jxl",
                                                    // read below, from djxl's PAM
                                                    "alpha_nonpremultiplied.jxl", "alpha_triangles.jxl",
                                                    "blendmodes.jxl", "blendmodes_5.jxl", "sunset_logo.jxl"}
                                     << QStringList();
    QTest::newRow("jxl conformance, 9 to 12 bits with alpha")
        << "jxl"
        << "djxl-pam"
        << QStringList{"alpha_nonpremultiplied.jxl", "alpha_triangles.jxl", "blendmodes.jxl", "blendmodes_5.jxl",
                       "sunset_logo.jxl"}
        << 3.0 << true << QStringList() << QStringList();
}

// Each suite's files as the format's own tool reads them (a mean difference
// within the tolerance), and the full size and a thumbnail of every file,
// bad ones too, decoded without harm to this process (run under the
// sanitizers too).
void tst_formats::suites()
{
    QFETCH(QString, folder);
    QFETCH(QString, tool);
    QFETCH(QStringList, shownRight);
    QFETCH(double, tolerance);
    QFETCH(bool, withAlpha);
    QFETCH(QStringList, toolRefuses);
    QFETCH(QStringList, refused);
    const QDir suite(mf::test::sharedFixturesDir() + QStringLiteral("suites/") + folder);
    MF_NEED_SHARED_FIXTURES(suite.exists(), "the picture suites");
    QStringList wrong;
    for (const QString& name : suite.entryList(QDir::Files, QDir::Name)) {
        const QString path = suite.filePath(name);
        const DecodeResult whole = test::decoder().decode(path);
        const DecodeResult thumb = test::decoder().decodeFit(path, QSize(128, 128));
        const auto matches = [&name](const QStringList& patterns) {
            return std::any_of(patterns.begin(), patterns.end(),
                               [&name](const QString& p) { return QDir::match(p, name); });
        };
        if (matches(refused)) {
            if (!isError(whole) || !isError(thumb) || errorOf(whole).description.isEmpty())
                wrong << name + QStringLiteral(": shown, not refused");
            continue;
        }
        QString referenceFile = path;
        bool held = false;
        for (const QString& entry : shownRight) {
            if (QDir::match(entry.section(QLatin1Char('='), 0, 0), name)) {
                held = true;
                if (entry.contains(QLatin1Char('=')))
                    referenceFile = suite.filePath(entry.section(QLatin1Char('='), 1));
            }
        }
        if (!held)
            continue;
        if (isError(whole) || isError(thumb)) {
            wrong << name + QStringLiteral(": ") + errorOf(isError(whole) ? whole : thumb).description;
            continue;
        }
        if (toolRefuses.contains(name))
            continue;
        // One reading of a file that several are held to.
        const QString reference =
            file(folder + QLatin1Char('-') + QFileInfo(referenceFile).fileName() + QStringLiteral(".png"));
        QVERIFY2(QFile::exists(reference) || writeReference(tool, referenceFile, reference),
                 qPrintable(tool + " refuses " + name));
        // The tool's colours as an sRGB screen shows them.
        QImage expected(reference);
        if (tool == QLatin1String("djxl") && expected.colorSpace().isValid() &&
            expected.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
            expected.convertTo(QImage::Format_ARGB32);
            expected.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
        }
        const QImage& got = pictureOf(whole).image();
        if (got.size() != expected.size()) {
            wrong << QStringLiteral("%1: %2x%3, not %4x%5")
                         .arg(name)
                         .arg(got.width())
                         .arg(got.height())
                         .arg(expected.width())
                         .arg(expected.height());
            continue;
        }
        if (const double mean = meanDifference(got, expected, withAlpha); mean > tolerance)
            wrong << QStringLiteral("%1: a mean difference of %2").arg(name).arg(mean, 0, 'f', 1);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// The test, or with --decode FILE, one decode whose error number and
// description go to standard output (the child of missingLibraryNamed).
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--decode") == 0) {
        const DecodeResult r = test::decoder().decode(QString::fromLocal8Bit(argv[2]));
        const QString line = isError(r) ? QString::number(errorOf(r).number) + "|" + errorOf(r).description
                                        : QStringLiteral("0|decoded");
        std::printf("%s\n", qPrintable(line));
        return 0;
    }
    tst_formats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formats.moc"
