#include "common/TestDecoder.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeBudget.h"

#include "common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QtConcurrent>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace mf;
using mf::test::Sandbox;

namespace {

QByteArray encode(const QImage& image, const char* format, int quality = 90)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// A picture with detail everywhere, so its JPEG has a long entropy-coded scan.
QImage busyImage(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QPainter p(&img);
    for (int y = 0; y < size.height(); y += 5)
        p.setPen(QColor::fromHsv((y * 7) % 360, 200, 220)), p.drawLine(0, y, size.width(), size.height() - y);
    return img;
}

QByteArray jpegOf(QSize size)
{
    return encode(busyImage(size), "jpeg");
}

// Offset of the first byte of entropy-coded data (after the SOS segment).
qsizetype scanStart(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    return sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

// The JPEG with part of its scan overwritten, no 0xff among the new bytes: its
// structure stays whole, and only the decoder's warnings tell of the damage.
QByteArray scrambledScan(const QByteArray& jpeg)
{
    QByteArray g = jpeg;
    const qsizetype at = scanStart(jpeg) + (jpeg.size() - scanStart(jpeg)) / 3;
    for (int i = 0; i < 400; ++i)
        g[at + i] = char((i * 73 + 11) % 255);
    return g;
}

void put16le(QByteArray& b, qsizetype at, int v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void put32le(QByteArray& b, qsizetype at, quint32 v)
{
    put16le(b, at, int(v & 0xffff));
    put16le(b, at + 2, int(v >> 16));
}

// A JPEG carrying an EXIF orientation (6: the stored picture turns a quarter clockwise).
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("II*\0", 4);
    tiff += QByteArray("\x08\0\0\0", 4);     // first IFD at 8
    tiff += QByteArray("\x01\0", 2);         // one entry
    tiff += QByteArray("\x12\x01\x03\0", 4); // Orientation, SHORT
    tiff += QByteArray("\x01\0\0\0", 4);     // count 1
    tiff += char(orientation), tiff += QByteArray(3, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8), segment += char(length & 0xff);
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

// One icon file holding several images, in the order given.
QByteArray icoOf(const QList<QImage>& images)
{
    QList<QByteArray> singles;
    for (const QImage& img : images)
        singles << encode(img.convertToFormat(QImage::Format_ARGB32), "ico");
    QByteArray out("\0\0\1\0", 4);
    out += char(images.size()), out += char(0);
    QByteArray data;
    const qsizetype dataStart = 6 + 16 * images.size();
    for (const QByteArray& one : singles) {
        QByteArray entry = one.mid(6, 16);
        const qsizetype bytes = one.size() - 22;
        put32le(entry, 8, quint32(bytes));
        put32le(entry, 12, quint32(dataStart + data.size()));
        out += entry;
        data += one.mid(22);
    }
    return out + data;
}

// A GIF of frames: the first in the global colour, every later one in blue.
QByteArray animatedGif(int frames, QSize size, QColor first)
{
    const QByteArray one = mf::test::makeGif(size.width(), size.height(), first);
    const qsizetype imageStart = 13 + 6; // header, two-entry global table
    const QByteArray image = one.mid(imageStart, one.size() - imageStart - 1);
    // Later frames carry a local two-entry table: flags 0x80, then blue and white.
    QByteArray later = image.left(9) + char(0x80) + QByteArray("\0\0\xff\xff\xff\xff", 6) + image.mid(10);
    QByteArray out = one.left(imageStart) + image;
    for (int i = 1; i < frames; ++i)
        out += later;
    return out + ';';
}

QByteArray bmpHeader(qint32 width, qint32 height, int bpp)
{
    QByteArray b(54, '\0');
    b[0] = 'B', b[1] = 'M';
    put32le(b, 2, 54);
    put32le(b, 10, 54);
    put32le(b, 14, 40);
    put32le(b, 18, quint32(width));
    put32le(b, 22, quint32(height));
    put16le(b, 26, 1);
    put16le(b, 28, bpp);
    return b;
}

// An 8-bit BMP 16 x 2 with a two-colour palette (red, green) whose pixels use
// indices 0, 1, 200 and 255, four pixels each: plain rows, or RLE8 runs.
QByteArray paletteOverrunBmp(bool rle)
{
    const QByteArray palette("\0\0\xff\0\0\xff\0\0", 8); // BGRA: red, green
    const QByteArray row =
        QByteArray(4, '\x00') + QByteArray(4, '\x01') + QByteArray(4, '\xc8') + QByteArray(4, '\xff');
    QByteArray pixels;
    if (rle)
        pixels = QByteArray("\x04\x00\x04\x01\x04\xc8\x04\xff\x00\x00", 10).repeated(2) + QByteArray("\x00\x01", 2);
    else
        pixels = row + row;
    QByteArray b = bmpHeader(16, 2, 8);
    put32le(b, 10, 54 + 8);
    put32le(b, 30, rle ? 1 : 0);
    put32le(b, 34, quint32(pixels.size()));
    put32le(b, 46, 2);
    b += palette + pixels;
    put32le(b, 2, quint32(b.size()));
    return b;
}

QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// A PNG of 1-bit pixels, written by hand so the file is exactly that: colour
// type 3 (a colour map of the two colours) or 0 (grey, black and white).
QByteArray oneBitPng(const QImage& mono, bool grey)
{
    auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffu;
        for (const char ch : bytes) {
            c ^= uchar(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(crc(body));
    };
    QByteArray ihdr = be32(quint32(mono.width())) + be32(quint32(mono.height()));
    ihdr += char(1);            // bit depth
    ihdr += char(grey ? 0 : 3); // colour type
    ihdr += QByteArray(3, 0);   // compression, filter, interlace
    QByteArray raw;
    for (int y = 0; y < mono.height(); ++y) {
        raw += char(0); // no filter
        raw += QByteArray(reinterpret_cast<const char*>(mono.constScanLine(y)), (mono.width() + 7) / 8);
    }
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += chunk("IHDR", ihdr);
    if (!grey) {
        QByteArray plte;
        for (const QRgb c : mono.colorTable())
            plte += char(qRed(c)), plte += char(qGreen(c)), plte += char(qBlue(c));
        out += chunk("PLTE", plte);
    }
    out += chunk("IDAT", qCompress(raw).mid(4)); // qCompress puts the length before the zlib stream
    out += chunk("IEND", {});
    return out;
}

// A checkerboard of single pixels in two colours, as a 1-bit picture.
QImage oneBitChecks(QSize size, QRgb c0, QRgb c1)
{
    QImage mono(size, QImage::Format_Mono);
    mono.setColorTable({c0, c1});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            mono.setPixel(x, y, (x + y) & 1);
    return mono;
}

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodesEachFormat_data();
    void decodesEachFormat();
    void iconGivesItsLargestImage();
    void appliesExifOrientation();
    void fitsItsBox_data();
    void fitsItsBox();
    void gifGivesFirstFrameOfLongAnimation();
    void decodesWallpaperAboveQtDefaultLimit();
    void toleratesHarmlessJpegExtras();
    void badInput_data();
    void badInput();
    void badPath_data();
    void badPath();
    void linksOpenTheirTarget_data();
    void linksOpenTheirTarget();
    void concurrentDecodesKeepTheirOwnVerdicts();
    void decodesShareAMemoryBudget();
    void pixelsPastThePaletteAreBlack_data();
    void pixelsPastThePaletteAreBlack();
    void sharedPaletteOverrunFile();
    void oneBitPicturesScaleToBlends_data();
    void oneBitPicturesScaleToBlends();
};

void TestDecoder::decodesEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<PictureKind>("kind");
    const QList<std::pair<const char*, PictureKind>> formats{
        {"bmp", PictureKind::Raster}, {"gif", PictureKind::Raster}, {"jpg", PictureKind::Raster},
        {"ico", PictureKind::Icon},   {"png", PictureKind::Raster}, {"webp", PictureKind::Raster}};
    for (const auto& [ext, kind] : formats) {
        const QString name = QStringLiteral("pic.") + QLatin1String(ext);
        QTest::addRow("%s natural", ext) << name << QSize() << kind;
        QTest::addRow("%s requested", ext) << name << QSize(17, 45) << kind;
    }
}

void TestDecoder::decodesEachFormat()
{
    QFETCH(QString, name);
    QFETCH(QSize, requested);
    QFETCH(PictureKind, kind);
    Sandbox box;
    const QSize natural(64, 48);
    const QString path = box.writePicture(name, natural, Qt::red);
    const DecodeResult r = test::decoder().decode(path, requested);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const Picture& pic = pictureOf(r);
    QCOMPARE(pic.kind(), kind);
    QCOMPARE(pic.naturalSize(), natural);
    QCOMPARE(pic.naturalSizeTwips(), QSizeF(64 * 15, 48 * 15));
    QCOMPARE(pic.image().size(), requested.isValid() ? requested : natural);
    QVERIFY2(near(centre(pic.image()), Qt::red), qPrintable(centre(pic.image()).name()));

    // The content decides, not the name: the same bytes under a .jpg name.
    QFile::rename(path, box.filePath(QStringLiteral("renamed.jpg")));
    const DecodeResult again = test::decoder().decode(box.filePath(QStringLiteral("renamed.jpg")), requested);
    QVERIFY(!isError(again));
    QCOMPARE(pictureOf(again).naturalSize(), natural);
}

void TestDecoder::iconGivesItsLargestImage()
{
    QImage small(16, 16, QImage::Format_ARGB32), large(48, 48, QImage::Format_ARGB32),
        mid(32, 32, QImage::Format_ARGB32);
    small.fill(Qt::red), large.fill(Qt::green), mid.fill(Qt::blue);
    const QByteArray ico = icoOf({small, large, mid});
    for (const QSize requested : {QSize(), QSize(20, 10)}) {
        const DecodeResult r = test::decoder().decodeBytes(ico, requested);
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
        QCOMPARE(pictureOf(r).kind(), PictureKind::Icon);
        QCOMPARE(pictureOf(r).naturalSize(), QSize(48, 48));
        QCOMPARE(pictureOf(r).image().size(), requested.isValid() ? requested : QSize(48, 48));
        QVERIFY(near(centre(pictureOf(r).image()), Qt::green));
    }
}

void TestDecoder::appliesExifOrientation()
{
    // Stored 60 x 30 with a white left half; turned a quarter clockwise it
    // stands 30 x 60 with the white on top.
    QImage stored(60, 30, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 30, 30, Qt::white);
    const QByteArray jpeg = withExifOrientation(encode(stored, "jpeg"), 6);

    const DecodeResult full = test::decoder().decodeBytes(jpeg);
    QVERIFY(!isError(full));
    QCOMPARE(pictureOf(full).naturalSize(), QSize(30, 60));
    QCOMPARE(pictureOf(full).image().size(), QSize(30, 60));
    QVERIFY(near(pictureOf(full).image().pixelColor(15, 10), Qt::white));
    QVERIFY(near(pictureOf(full).image().pixelColor(15, 50), Qt::blue));

    const DecodeResult scaled = test::decoder().decodeBytes(jpeg, QSize(10, 40));
    QVERIFY(!isError(scaled));
    QCOMPARE(pictureOf(scaled).naturalSize(), QSize(30, 60));
    QCOMPARE(pictureOf(scaled).image().size(), QSize(10, 40));
    QVERIFY(near(pictureOf(scaled).image().pixelColor(5, 5), Qt::white));
    QVERIFY(near(pictureOf(scaled).image().pixelColor(5, 35), Qt::blue));
}

void TestDecoder::fitsItsBox_data()
{
    // Stored 60 x 30 with a white left half; as a JPEG turned a quarter
    // clockwise it stands 30 x 60 with the white on top.
    QImage stored(60, 30, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 30, 30, Qt::white);
    const QByteArray turned = withExifOrientation(encode(stored, "jpeg"), 6);
    const QByteArray png = encode(stored, "png");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("whiteOnTop"); // else on the left
    QTest::newRow("turned, into a square") << turned << QSize(20, 20) << QSize(10, 20) << true;
    QTest::newRow("turned, into a wide box") << turned << QSize(100, 20) << QSize(10, 20) << true;
    QTest::newRow("turned, within the box") << turned << QSize(40, 80) << QSize(30, 60) << true;
    QTest::newRow("turned, as wide as the box") << turned << QSize(30, 50) << QSize(25, 50) << true;
    QTest::newRow("wide, into a square") << png << QSize(20, 20) << QSize(20, 10) << false;
    QTest::newRow("wide, within the box") << png << QSize(100, 100) << QSize(60, 30) << false;
}

// Fitted where it is decoded, by the size and orientation read there.
void TestDecoder::fitsItsBox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, box);
    QFETCH(QSize, shown);
    QFETCH(bool, whiteOnTop);
    test::Sandbox sandbox;
    const DecodeResult r = test::decoder().decodeFit(sandbox.writeBytes(QStringLiteral("picture"), bytes), box);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const QImage& image = pictureOf(r).image();
    QCOMPARE(image.size(), shown);
    QCOMPARE(pictureOf(r).naturalSize(), whiteOnTop ? QSize(30, 60) : QSize(60, 30));
    const QPoint white =
        whiteOnTop ? QPoint(shown.width() / 2, shown.height() / 4) : QPoint(shown.width() / 4, shown.height() / 2);
    const QPoint blue = whiteOnTop ? QPoint(shown.width() / 2, shown.height() * 3 / 4)
                                   : QPoint(shown.width() * 3 / 4, shown.height() / 2);
    QVERIFY(near(image.pixelColor(white), Qt::white));
    QVERIFY(near(image.pixelColor(blue), Qt::blue));
}

void TestDecoder::gifGivesFirstFrameOfLongAnimation()
{
    const QByteArray gif = animatedGif(10000, QSize(20, 10), Qt::red);
    const DecodeResult r = test::decoder().decodeBytes(gif);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    QCOMPARE(pictureOf(r).naturalSize(), QSize(20, 10));
    QVERIFY(near(centre(pictureOf(r).image()), Qt::red));

    // The same animation cut short in its last frame is damaged, not a success.
    const DecodeResult cut = test::decoder().decodeBytes(gif.left(gif.size() - 4));
    QVERIFY(isError(cut));
    QCOMPARE(errorOf(cut).number, int(kDamagedPicture));
}

void TestDecoder::decodesWallpaperAboveQtDefaultLimit()
{
    // 8192 x 8192 at four bytes a pixel is 256 MiB, twice Qt's default limit.
    QImage img(8192, 8192, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QByteArray jpeg = encode(img, "jpeg", 50);
    img = QImage();
    const DecodeResult r = test::decoder().decodeBytes(jpeg);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    QCOMPARE(pictureOf(r).image().size(), QSize(8192, 8192));
}

void TestDecoder::toleratesHarmlessJpegExtras()
{
    // Bytes after the end marker, and a little padding before it, are common in
    // pictures that are perfectly whole.
    const QByteArray jpeg = jpegOf(QSize(40, 30));
    const QByteArray padded = jpeg.left(jpeg.size() - 2) + QByteArray(3, '\0') + jpeg.right(2);
    for (const QByteArray& bytes : {jpeg + QByteArray(100, 'x'), padded}) {
        const DecodeResult r = test::decoder().decodeBytes(bytes);
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    }
}

void TestDecoder::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("number");

    const QImage busy = busyImage(QSize(320, 240));
    const QByteArray jpeg = encode(busy, "jpeg");
    const QByteArray bmp = encode(busy, "bmp");
    const QByteArray png = encode(busy, "png");
    const QByteArray webp = encode(busy, "webp");
    const QByteArray gif = mf::test::makeGif(64, 48, Qt::red);
    const QByteArray ico = encode(busy.scaled(64, 48).convertToFormat(QImage::Format_ARGB32), "ico");
    const int damagedNo = kDamagedPicture;

    QTest::newRow("empty") << QByteArray() << damagedNo;
    QTest::newRow("text named jpg") << QByteArray("Just some notes about pictures.\n") << int(kInvalidPicture);
    QTest::newRow("zeros") << QByteArray(4096, '\0') << int(kInvalidPicture);

    // Cut short: at the signature, in the header, and deep in the data.
    for (const auto& [tag, whole] :
         {std::pair{"jpeg", jpeg}, {"bmp", bmp}, {"png", png}, {"gif", gif}, {"ico", ico}, {"webp", webp}}) {
        QTest::addRow("%s cut to four bytes", tag) << whole.left(4) << damagedNo;
        QTest::addRow("%s cut in header", tag) << whole.left(20) << damagedNo;
        QTest::addRow("%s cut in data", tag) << whole.left(whole.size() * 3 / 5) << damagedNo;
        QTest::addRow("%s one byte short", tag) << whole.left(whole.size() - 1) << damagedNo;
    }
    // A JPEG cut inside its scan decodes "successfully" in Qt, grey below the cut.
    QTest::newRow("jpeg cut just after scan start") << jpeg.left(scanStart(jpeg) + 50) << damagedNo;

    // Garbage behind a valid header.
    QTest::newRow("jpeg garbage after header")
        << jpeg.left(scanStart(jpeg) - 20) + QByteArray(5000, '\x5a') << damagedNo;
    QTest::newRow("gif garbage after header") << gif.left(19) + QByteArray(500, '\x5a') << damagedNo;
    QTest::newRow("bmp header without pixels") << bmpHeader(320, 240, 24) + QByteArray(1000, '\x5a') << damagedNo;
    QTest::newRow("png garbage after signature") << png.left(8) + QByteArray(500, '\x5a') << damagedNo;
    QTest::newRow("ico entry beyond file") << ico.left(22) + QByteArray(100, '\x5a') << damagedNo;

    // Garbage inside the entropy-coded data of a whole-length JPEG.
    QTest::newRow("jpeg scrambled scan") << scrambledScan(jpeg) << damagedNo;
    {
        const qsizetype at = scanStart(jpeg) + (jpeg.size() - scanStart(jpeg)) / 3;
        QByteArray m = jpeg;
        m[at] = char(0xff), m[at + 1] = char(0xd3); // a restart marker out of sequence
        QTest::newRow("jpeg stray restart marker") << m << damagedNo;
    }

    // Absurd dimensions: refused from the header, nothing allocated.
    const int tooLarge = kOutOfMemory;
    QTest::newRow("bmp 2^31-1 square") << bmpHeader(0x7fffffff, 0x7fffffff, 24) + QByteArray(64, '\0') << tooLarge;
    QTest::newRow("bmp 65536 square") << bmpHeader(65536, -65536, 32) + QByteArray(64, '\0') << tooLarge;
    QTest::newRow("bmp negative width") << bmpHeader(-5, 5, 24) + QByteArray(64, '\0') << damagedNo;
    {
        QByteArray g = gif;
        put16le(g, 6, 65535), put16le(g, 8, 65535);
        QTest::newRow("gif 65535 square screen") << g << tooLarge;
        QByteArray j = jpeg;
        const qsizetype sof = j.indexOf("\xff\xc0");
        j[sof + 5] = j[sof + 6] = j[sof + 7] = j[sof + 8] = char(0xff);
        QTest::newRow("jpeg 65535 square frame") << j << tooLarge;
        QByteArray p = png;
        p[16] = p[20] = char(0x7f); // IHDR width and height near 2^31
        QTest::newRow("png 2^31 square") << p << tooLarge;
        {
            // An extended WebP header claiming 2^24 pixels each way.
            QByteArray w("RIFF\x1e\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\xff\xff\xff\xff\xff\xff", 30);
            w += QByteArray(8, '\0');
            w[4] = char(w.size() - 8);
            QTest::newRow("webp 2^24 square") << w << tooLarge;
        }
    }
}

void TestDecoder::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, number);
    Sandbox box;
    const QString path = box.writeBytes(QStringLiteral("bad.jpg"), bytes);
    for (const QSize requested : {QSize(), QSize(32, 24)}) {
        const DecodeResult r = test::decoder().decode(path, requested);
        QVERIFY2(isError(r), "decoded a bad file");
        QCOMPARE(errorOf(r).number, number);
        QVERIFY(!errorOf(r).description.isEmpty());
        QVERIFY(!errorOf(r).description.endsWith(QLatin1Char('.')));
    }
}

void TestDecoder::badPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("missing file") << "nothere.jpg" << int(kFileNotFound) << "File not found";
    QTest::newRow("missing folder") << "nofolder/pic.jpg" << int(kPathNotFound) << "Path not found";
    QTest::newRow("a folder") << "sub" << int(kPathFileAccessError) << "File cannot be read";
    QTest::newRow("empty path") << "" << int(kFileNotFound) << "File not found";
}

void TestDecoder::badPath()
{
    QFETCH(QString, relative);
    QFETCH(int, number);
    QFETCH(QString, description);
    Sandbox box;
    box.makeDir(QStringLiteral("sub"));
    const DecodeResult r = test::decoder().decode(relative.isEmpty() ? QString() : box.filePath(relative));
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, number);
    QCOMPARE(errorOf(r).description, description);
}

void TestDecoder::linksOpenTheirTarget_data()
{
    // A link named "link" is made to point at `target` (relative to the
    // sandbox unless absolute); "@" stands for the sandbox's own path.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("number"); // 0: decodes
    QTest::addColumn<QString>("description");
    QTest::newRow("to a picture") << QByteArray("pic.jpg") << 0 << QString();
    QTest::newRow("to a picture, absolute") << QByteArray("@pic.jpg") << 0 << QString();
    QTest::newRow("to a link to a picture") << QByteArray("sub/inner") << 0 << QString();
    QTest::newRow("to a name that is not UTF-8") << QByteArray("pic\xff.jpg") << 0 << QString();
    QTest::newRow("to /dev/zero") << QByteArray("/dev/zero") << int(kPathFileAccessError) << "File cannot be read";
    QTest::newRow("to a fifo") << QByteArray("fifo") << int(kPathFileAccessError) << "File cannot be read";
    QTest::newRow("to a folder") << QByteArray("sub") << int(kPathFileAccessError) << "File cannot be read";
    QTest::newRow("to nothing") << QByteArray("gone.jpg") << int(kFileNotFound)
                                << "File not found: the link points to a file that is not there";
    QTest::newRow("to itself") << QByteArray("link") << int(kPathFileAccessError) << "File cannot be read";
}

// The program opens the file itself without following a link (O_NOFOLLOW)
// and follows one by reading it: a picture behind a link opens, and a link
// to something that is not a file is refused, never read (a FIFO would block).
void TestDecoder::linksOpenTheirTarget()
{
    QFETCH(QByteArray, target);
    QFETCH(int, number);
    QFETCH(QString, description);
    Sandbox box;
    const QByteArray dir = QFile::encodeName(box.path());
    box.writePicture(QStringLiteral("pic.jpg"), QSize(40, 30));
    box.makeDir(QStringLiteral("sub"));
    QVERIFY(::symlink("../pic.jpg", (dir + "sub/inner").constData()) == 0);
    QVERIFY(::mkfifo((dir + "fifo").constData(), 0600) == 0);
    QFile::copy(box.filePath(QStringLiteral("pic.jpg")), box.filePath(QStringLiteral("copy.jpg")));
    QVERIFY(::rename((dir + "copy.jpg").constData(), (dir + "pic\xff.jpg").constData()) == 0);
    const QByteArray link = dir + "link";
    // First a link to the picture, which opens; then the same name swapped
    // to the target of the case.
    QVERIFY(::symlink("pic.jpg", link.constData()) == 0);
    QVERIFY(!isError(test::decoder().decode(box.filePath(QStringLiteral("link")))));
    QVERIFY(::unlink(link.constData()) == 0);
    const QByteArray to = target.startsWith('@') ? dir + target.mid(1) : target;
    QVERIFY(::symlink(to.constData(), link.constData()) == 0);

    const DecodeResult r = test::decoder().decode(box.filePath(QStringLiteral("link")));
    if (number == 0) {
        QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
        QCOMPARE(pictureOf(r).naturalSize(), QSize(40, 30));
        return;
    }
    QVERIFY(isError(r));
    QCOMPARE(errorOf(r).number, number);
    QCOMPARE(errorOf(r).description, description);
}

void TestDecoder::concurrentDecodesKeepTheirOwnVerdicts()
{
    // Damage in a JPEG shows only as a warning on the decoding thread; each
    // decode must see its own warnings, not a neighbour's.
    const QByteArray good = jpegOf(QSize(400, 300));
    const QByteArray bad = scrambledScan(good);
    QList<int> jobs;
    for (int i = 0; i < 64; ++i)
        jobs << i;
    const QList<int> numbers = QtConcurrent::blockingMapped(jobs, [&](int i) {
        const DecodeResult r = test::decoder().decodeBytes(i % 2 ? bad : good, i % 4 < 2 ? QSize() : QSize(50, 40));
        return isError(r) ? errorOf(r).number : 0;
    });
    for (int i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], i % 2 ? int(kDamagedPicture) : 0);
}

// Decodes that together would pass the budget wait for each other; one larger
// than the whole budget runs alone; every reservation is given back.
void TestDecoder::decodesShareAMemoryBudget()
{
    DecodeBudget budget(100);
    QCOMPARE(budget.acquire(80), qint64(80));
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        DecodeBudget::Reservation r(budget, 50);
        got = true;
    });
    QTRY_COMPARE(budget.waiting(), 1); // 80 + 50 would pass 100
    QVERIFY(!got);
    budget.release(80);
    waiter.join();
    QVERIFY(got);
    QCOMPARE(budget.inUse(), qint64(0));
    {
        DecodeBudget::Reservation huge(budget, 5000);
        QCOMPARE(budget.inUse(), qint64(100));
    }
    QCOMPARE(budget.inUse(), qint64(0));

    // The shared budget is back to nothing after many concurrent decodes.
    test::Sandbox sb;
    const QString path = sb.writePicture("big.bmp", QSize(800, 600), Qt::green);
    QList<QFuture<bool>> runs;
    for (int i = 0; i < 16; ++i)
        runs << QtConcurrent::run([&] { return !isError(test::decoder().decode(path, QSize(20, 15))); });
    for (auto& f : runs)
        QVERIFY(f.result());
    QCOMPARE(DecodeBudget::shared().inUse(), qint64(0));
}

void TestDecoder::pixelsPastThePaletteAreBlack_data()
{
    QTest::addColumn<bool>("rle");
    QTest::addColumn<QSize>("requested");
    QTest::newRow("plain natural") << false << QSize();
    QTest::newRow("plain scaled") << false << QSize(8, 1);
    QTest::newRow("rle8 natural") << true << QSize();
    QTest::newRow("rle8 scaled") << true << QSize(8, 1);
}

// A pixel that indexes past the file's colours reads as black, at every size,
// never as whatever lies beyond the colour table.
void TestDecoder::pixelsPastThePaletteAreBlack()
{
    QFETCH(bool, rle);
    QFETCH(QSize, requested);
    const DecodeResult r = test::decoder().decodeBytes(paletteOverrunBmp(rle), requested);
    QVERIFY2(!isError(r), qPrintable(isError(r) ? errorOf(r).description : QString()));
    const QImage img = pictureOf(r).image().convertToFormat(QImage::Format_RGB32);
    const int block = img.width() / 4;
    const QColor expected[] = {Qt::red, Qt::green, Qt::black, Qt::black};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QColor(img.pixel(i * block + block / 2, img.height() - 1)), expected[i]);
}

// A real file of this kind; under the sanitizer build a read past the
// palette is reported whatever the heap looks like around it.
void TestDecoder::sharedPaletteOverrunFile()
{
    const QString dir = mf::test::sharedFixturesDir();
    const QString path = dir + "hostile-raster/bmp-rle8-palette-overrun.bmp";
    MF_NEED_SHARED_FIXTURES(!dir.isEmpty() && QFile::exists(path), "the shared palette-overrun picture");
    for (const QSize& size : {QSize(), QSize(25, 25), QSize(300, 200)}) {
        const DecodeResult r = test::decoder().decode(path, size);
        if (!isError(r))
            QVERIFY(!pictureOf(r).image().convertToFormat(QImage::Format_RGB32).isNull());
        else
            QCOMPARE(errorOf(r).number, int(kDamagedPicture));
    }
}

void TestDecoder::oneBitPicturesScaleToBlends_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRgb>("c0");
    QTest::addColumn<QRgb>("c1");
    QTest::newRow("bmp") << "bmp" << qRgb(255, 255, 0) << qRgb(0, 0, 255);
    QTest::newRow("png colour map") << "png-map" << qRgb(255, 0, 0) << qRgb(0, 0, 255);
    QTest::newRow("png grey") << "png-grey" << qRgb(0, 0, 0) << qRgb(255, 255, 255);
}

// A 1-bit picture made smaller (a thumbnail, a preview) is a blend of its two
// colours, never dithered back to them.
void TestDecoder::oneBitPicturesScaleToBlends()
{
    QFETCH(QString, kind);
    QFETCH(QRgb, c0);
    QFETCH(QRgb, c1);
    const QImage mono = oneBitChecks(QSize(64, 48), c0, c1);
    QByteArray bytes;
    if (kind == "bmp") {
        bytes = encode(mono, "bmp");
        QCOMPARE(int(uchar(bytes[28])), 1); // bits per pixel
    } else {
        bytes = oneBitPng(mono, kind == "png-grey");
    }
    const DecodeResult whole = test::decoder().decodeBytes(bytes);
    QVERIFY2(!isError(whole), qPrintable(isError(whole) ? errorOf(whole).description : QString()));
    QCOMPARE(pictureOf(whole).image().convertToFormat(QImage::Format_RGB32).pixel(0, 0), c0 | 0xff000000u);
    const QSize small(16, 12);
    const DecodeResult fitted = test::decoder().decodeBytes(bytes, small);
    QVERIFY(!isError(fitted));
    const QColor blend((qRed(c0) + qRed(c1)) / 2, (qGreen(c0) + qGreen(c1)) / 2, (qBlue(c0) + qBlue(c1)) / 2);
    for (const QImage& img : {pictureOf(fitted).image(), pictureOf(whole).rendered(small)}) {
        QCOMPARE(img.size(), small);
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 1; y < small.height() - 1; ++y)
            for (int x = 1; x < small.width() - 1; ++x) {
                const QColor c = rgb.pixelColor(x, y);
                QVERIFY2(
                    qAbs(c.red() - blend.red()) < 32 && qAbs(c.green() - blend.green()) < 32 &&
                        qAbs(c.blue() - blend.blue()) < 32,
                    qPrintable(QStringLiteral("(%1,%2) is %3, not near %4").arg(x).arg(y).arg(c.name(), blend.name())));
            }
    }
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
