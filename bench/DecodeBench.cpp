// Preview decode of a large JPEG: decoded straight to pane size against a full
// decode, with Qt's own plain full read of the same file beside them.
#include "BestOf.h"
#include "decoder/Decoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const mf::Decoder decoder;
    const QSize natural(6000, 4000);
    const QSize pane(480, 320);
    const int runs = 5;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    {
        QImage img(natural, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QPainter p(&img);
        // Strokes run from (0, y) to (6000, 4000 - y), so all of them cross at the centre, and the
        // hue moves on 21 degrees each time; the JPEG then holds edges and colour changes, not
        // just a flat fill.
        for (int y = 0; y < natural.height(); y += 3) {
            p.setPen(QColor::fromHsv((y * 7) % 360, 200, 220));
            p.drawLine(0, y, natural.width(), natural.height() - y);
        }
        // The painter has to let go of the image before it is encoded.
        p.end();
        QImageWriter w(path, "jpeg");
        w.setQuality(90);
        if (!w.write(img))
            return 1;
    }

    // A new reader is made in each timed run, so opening the file and parsing its header count
    // every time.
    const double qtFull = bestMs(runs, [&] { return !QImageReader(path).read().isNull(); });
    const double qtPane = bestMs(runs, [&] {
        QImageReader r(path);
        // The pane has the picture's own 3:2 shape (6000 / 480 and 4000 / 320 are both 12.5), so
        // setting this size outright does not stretch it.
        r.setScaledSize(pane);
        return !r.read().isNull();
    });
    const double full = bestMs(runs, [&] { return !mf::isError(decoder.decode(path)); });
    const double preview = bestMs(runs, [&] { return !mf::isError(decoder.decode(path, pane)); });

    std::printf("JPEG %dx%d, %lld bytes, best of %d\n", natural.width(), natural.height(), QFileInfo(path).size(),
                runs);
    std::printf("  QImageReader full read (peer)   %8.1f ms\n", qtFull);
    std::printf("  QImageReader at pane size (peer)%8.1f ms\n", qtPane);
    std::printf("  Decode, full size               %8.1f ms\n", full);
    std::printf("  Decode at pane size %dx%d     %8.1f ms\n", pane.width(), pane.height(), preview);
    // Above 1 when decoding to the pane is the faster way.
    std::printf("  full / pane-size ratio          %8.1f x\n", full / preview);
    return 0;
}
