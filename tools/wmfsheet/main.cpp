// A comparison sheet for metafile rendering: each metafile of a folder as we
// draw it beside libwmf's reference renderer (wmf2gd), with the ink each puts
// on the picture. For a person to look at; the figures go to stdout.
//   wmfsheet [folder] [sheet.png] [side]

#include "WmfRenderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace mf::wmf;

namespace {

struct Ink {
    qint64 dark = 0; // grey below 128
    qint64 red = 0;  // strongly red: a title's ink on a blue ground
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qGray(c) < 128)
                ++ink.dark;
            if (qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100)
                ++ink.red;
        }
    }
    return ink;
}

QImage reference(const QString& wmf, int side, const QTemporaryDir& tmp)
{
    const QString out = tmp.filePath(QFileInfo(wmf).completeBaseName() + QStringLiteral(".png"));
    QProcess p;
    p.start(QStringLiteral("wmf2gd"),
            {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("--maxwidth=%1").arg(side),
             QStringLiteral("--maxheight=%1").arg(side), QStringLiteral("--maxpect"), QStringLiteral("-o"), out, wmf});
    if (!p.waitForFinished(60000))
        p.kill();
    return QImage(out);
}

QString ratio(qint64 ours, qint64 ref)
{
    return ref > 0 ? QString::number(double(ours) / double(ref), 'f', 2) : QStringLiteral("-");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MF_SHEET_FIXTURES);
    const QString sheetPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("wmf-sheet.png");
    const int side = argc > 3 ? std::max(50, atoi(argv[3])) : 400;

    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.wmf"), QStringLiteral("*.WMF")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no metafiles in %s\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir tmp;

    constexpr int kLabel = 24, kGap = 8;
    const int cell = side + kGap;
    QImage sheet(2 * cell + kGap, int(names.size()) * (cell + kLabel) + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 200));
    QPainter p(&sheet);
    QFont labelFont;
    labelFont.setPixelSize(14);
    p.setFont(labelFont);

    std::printf("%-18s %9s %9s %6s %9s %9s %6s\n", "file", "dark", "ref", "ratio", "red", "ref", "ratio");
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names[i]);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QImage ref = reference(path, side, tmp);
        // Ours at the reference's size, so that the ink compares pixel for pixel.
        const QSize size = ref.isNull() ? QSize(side, side) : ref.size();
        const RenderResult r = WmfRenderer::render(f.readAll(), size, std::chrono::milliseconds(10000));

        const int top = kGap + i * (cell + kLabel);
        const Ink ours = inkOf(r.image), theirs = inkOf(ref);
        p.setPen(Qt::black);
        p.drawText(QPointF(kGap, top + 16),
                   QStringLiteral("%1   ours | wmf2gd   dark %2x  red %3x")
                       .arg(names[i], ratio(ours.dark, theirs.dark), ratio(ours.red, theirs.red)));
        p.fillRect(QRect(kGap, top + kLabel, side, side), Qt::white);
        p.fillRect(QRect(kGap + cell, top + kLabel, side, side), Qt::white);
        if (!r.image.isNull())
            p.drawImage(QPoint(kGap, top + kLabel), r.image);
        else
            p.drawText(QPointF(kGap + 10, top + kLabel + 30), QStringLiteral("error %1").arg(r.status));
        if (!ref.isNull())
            p.drawImage(QPoint(kGap + cell, top + kLabel), ref);
        std::printf("%-18s %9lld %9lld %6s %9lld %9lld %6s\n", qPrintable(names[i]), ours.dark, theirs.dark,
                    qPrintable(ratio(ours.dark, theirs.dark)), ours.red, theirs.red,
                    qPrintable(ratio(ours.red, theirs.red)));
    }
    p.end();
    if (!sheet.save(sheetPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    std::printf("sheet: %s\n", qPrintable(QFileInfo(sheetPath).absoluteFilePath()));
    return 0;
}
