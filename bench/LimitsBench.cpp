// Pictures at the limits: a 20000 x 20000 JPEG, a GIF of 10,000 frames and a BMP
// whose header claims 2^31 x 2^31 pixels. Prints what the decoder does with each
// at thumbnail, preview and full size, with the time and the peak memory,
// beside a plain QImageReader read of the same file.
#include "common/TestSupport.h"
#include "decoder/Decoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The highest resident size this process has reached so far. It never goes down, so a figure
// printed after one decode still includes every earlier step. Linux reports it in kilobytes, hence
// the division.
long peakRssMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

// Decodes once and prints the outcome. An error is a valid result here, shown with its number and
// text, and does not end the benchmark. The clock is read before anything is printed; an empty
// size asks for the full picture.
void run(const mf::Decoder& decoder, const char* what, const QString& path, const QSize& size)
{
    QElapsedTimer t;
    t.start();
    const mf::DecodeResult r = decoder.decode(path, size);
    const double ms = t.nsecsElapsed() / 1e6;
    if (mf::isError(r))
        std::printf("  %-28s error %d (%s) in %.0f ms, peak %ld MiB\n", what, mf::errorOf(r).number,
                    qPrintable(mf::errorOf(r).description), ms, peakRssMiB());
    else
        std::printf("  %-28s %dx%d in %.0f ms, peak %ld MiB\n", what, mf::pictureOf(r).image().width(),
                    mf::pictureOf(r).image().height(), ms, peakRssMiB());
}

void peer(const QString& path)
{
    QElapsedTimer t;
    t.start();
    QImageReader reader(path);
    reader.setScaledSize(QSize(25, 25));
    const QImage img = reader.read();
    std::printf("  %-28s %s in %.0f ms, peak %ld MiB\n", "peer QImageReader at 25x25",
                img.isNull() ? qPrintable(reader.errorString()) : "read", t.nsecsElapsed() / 1e6, peakRssMiB());
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object is made, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const mf::Decoder decoder;
    QTemporaryDir dir;

    const QString jpeg = dir.filePath("huge.jpg");
    {
        // One byte a pixel keeps this at 400 MB; a 32-bit format would need 1.6 GB.
        QImage img(20000, 20000, QImage::Format_Grayscale8);
        img.fill(90);
        QPainter p(&img);
        // 200 bars of 100 pixels span the whole width, each starting 37 pixels lower than the
        // last.
        for (int i = 0; i < 200; ++i)
            p.fillRect(i * 100, (i * 37) % 20000, 100, 3000, QColor(200, 200, 200));
        p.end();
        QImageWriter w(jpeg, "jpeg");
        w.setQuality(70);
        w.write(img);
    }
    std::printf("JPEG 20000 x 20000 (%lld bytes), after writing it: peak %ld MiB\n", QFile(jpeg).size(), peakRssMiB());
    // The small sizes go first: the peak never falls, so a full decode before them would hide what
    // they need.
    run(decoder, "thumbnail 25x25", jpeg, QSize(25, 25));
    run(decoder, "preview 400x300", jpeg, QSize(400, 300));
    peer(jpeg);
    run(decoder, "full size", jpeg, QSize());

    const QString gif = dir.filePath("frames.gif");
    {
        QByteArray one = mf::test::makeGif(64, 64, Qt::red);
        one.chop(1); // trailer
        // The search for the image separator starts after the 6-byte signature and 7-byte screen
        // descriptor, so a comma byte in those cannot match.
        const qsizetype image = one.indexOf(',', 13);
        QByteArray bytes = one;
        const QByteArray frame = one.mid(image);
        // Counts from 1 because the first frame is already in the bytes: 1 + 9,999 copies make
        // 10,000, and the trailer is put back after the last.
        for (int i = 1; i < 10000; ++i)
            bytes += frame;
        bytes += ';';
        QFile f(gif);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::printf("GIF of 10,000 frames (%lld bytes)\n", QFile(gif).size());
    run(decoder, "thumbnail 25x25", gif, QSize(25, 25));
    run(decoder, "full size", gif, QSize());
    peer(gif);

    const QString bmp = dir.filePath("claims.bmp");
    {
        QByteArray b("BM");
        // BMP fields are little-endian: 54 is written as 36 00 00 00 in hex.
        auto put32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i)
                b += char((v >> (8 * i)) & 0xff);
        };
        auto put16 = [&](quint16 v) {
            b += char(v & 0xff);
            b += char(v >> 8);
        };
        // The claimed file size is the true one, 70 bytes: 14 of file header, 40 of info header
        // and 16 of pixel data.
        put32(54 + 16);
        put32(0);
        put32(54);
        put32(40);
        // Width, then height. Read as the signed fields the format defines, these bits mean -2^31,
        // not 2^31.
        put32(0x80000000u);
        put32(0x80000000u);
        put16(1);
        put16(24);
        put32(0);
        put32(0);
        put32(2835);
        put32(2835);
        put32(0);
        put32(0);
        b += QByteArray(16, '\x7f');
        QFile f(bmp);
        f.open(QIODevice::WriteOnly);
        f.write(b);
    }
    std::printf("BMP claiming 2^31 x 2^31\n");
    run(decoder, "thumbnail 25x25", bmp, QSize(25, 25));
    run(decoder, "full size", bmp, QSize());
    peer(bmp);
    return 0;
}
