// AVIF, HEIC, JPEG XL and TIFF: a 3000x2000 picture made by each format's
// encoder, decoded whole, decoded to fit a preview pane, and its structural
// check alone; a JPEG of the same picture beside them, a HEIC that embeds
// a thumbnail of the pane's size, and the same stripes drawn as an SVG, with
// librsvg's own converter drawing it at the pane's size as its peer. "here" is the same whole decode in this
// process from bytes in memory, without the service (no file read, no
// worker): whole minus here is what reading, checking and the worker cost.
// Encoders that are not installed are left out. An argument WxH fits to that
// box instead of the pane.
#include "BestOf.h"
#include "FormatSamples.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const mf::Decoder decoder;
    QTemporaryDir dir;
    // The box to fit: a preview pane's, or WxH from the command line (a
    // thumbnail's).
    QSize pane(480, 320);
    if (argc > 1 && QByteArray(argv[1]).contains('x')) {
        const QList<QByteArray> wh = QByteArray(argv[1]).split('x');
        pane = QSize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    std::vector<FormatSample> samples = formatSamples(dir, true);
    samples.push_back({"svg", QString(), {}, svgSample(dir)});
    for (const FormatSample& r : samples) {
        const QString& out = r.out;
        if (!r.tool.isEmpty() && !encodeSample(r)) {
            std::printf("%-6s encoder %s not installed\n", r.name, qPrintable(r.tool));
            continue;
        }
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const double check = bestMs(20, [&] {
            return mf::checkPicture(mf::detectFormat(bytes), bytes, mf::kMaxDecodePixels).verdict ==
                   mf::PictureCheck::Verdict::Sound;
        });
        const mf::PictureFormat format = mf::detectFormat(bytes);
        const double here = bestMs(5, [&] {
            if (mf::formats::isWholeFileFormat(format))
                return !mf::isError(mf::formats::decodeWholeFile(format, bytes, QSize(), mf::kMaxDecodePixels));
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const mf::PictureCheck c = mf::checkPicture(format, bytes, mf::kMaxDecodePixels);
            return !mf::isError(mf::local::decodeRaster(buffer, format, c.imageIndex, c.size, QSize()));
        });
        const double whole = bestMs(5, [&] { return !mf::isError(decoder.decode(out)); });
        const double fit = bestMs(5, [&] { return !mf::isError(decoder.decodeFit(out, pane)); });
        std::printf("%-6s %7lld bytes  check %7.3f ms  here %7.1f ms  whole %7.1f ms  fit %dx%d %7.1f ms\n", r.name,
                    qint64(bytes.size()), check, here, whole, pane.width(), pane.height(), fit);
        if (format == mf::PictureFormat::Svg && !QStandardPaths::findExecutable("rsvg-convert").isEmpty()) {
            const QSize box = QSize(3000, 2000).scaled(pane, Qt::KeepAspectRatio);
            const double peer = bestMs(5, [&] {
                return QProcess::execute("rsvg-convert",
                                         {"-w", QString::number(box.width()), "-h", QString::number(box.height()), "-o",
                                          dir.filePath("peer.png"), out}) == 0;
            });
            std::printf("%-6s rsvg-convert fit %dx%d %7.1f ms (a process started each time)\n", r.name, box.width(),
                        box.height(), peer);
        }
    }
    return 0;
}
