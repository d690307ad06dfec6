#pragma once

// The same 3000x2000 picture in each format, made by the format's own
// encoder, for the benchmarks of the formats decoded whole.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

struct FormatSample {
    const char* name;
    QString tool;
    QStringList args;
    QString out; // the file it makes
};

// Runs an encoder; false when it is not installed or fails.
inline bool encodeSample(const FormatSample& s)
{
    if (QStandardPaths::findExecutable(s.tool).isEmpty())
        return false;
    QProcess p;
    p.start(s.tool, s.args);
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

// Writes the source picture (fine diagonal stripes of many colours) as a PNG
// in dir and returns the samples to make from it: JPEG, AVIF, HEIC, JPEG XL,
// TIFF, and with thumbnailedHeic a HEIC embedding a 480 px thumbnail.
inline std::vector<FormatSample> formatSamples(const QTemporaryDir& dir, bool thumbnailedHeic = false)
{
    const QString png = dir.filePath("source.png");
    QImage img(3000, 2000, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QPainter p(&img);
    for (int y = 0; y < img.height(); y += 3) {
        p.setPen(QColor::fromHsv((y * 7) % 360, 200, 220));
        p.drawLine(0, y, img.width(), img.height() - y);
    }
    p.end();
    img.save(png);
    const auto f = [&](const char* n) { return dir.filePath(n); };
    std::vector<FormatSample> out = {
        {"jpeg", "convert", {png, "-quality", "90", f("p.jpg")}, f("p.jpg")},
        {"avif", "avifenc", {"-j", "8", png, f("p.avif")}, f("p.avif")},
        {"heic", "heif-enc", {"-q", "80", "-o", f("p.heic"), png}, f("p.heic")},
        {"jxl", "cjxl", {png, f("p.jxl"), "-d", "1"}, f("p.jxl")},
        {"tiff", "convert", {png, "-compress", "lzw", f("p.tif")}, f("p.tif")},
    };
    if (thumbnailedHeic)
        out.push_back({"heic+t", "heif-enc", {"-q", "80", "-t", "480", "-o", f("t.heic"), png}, f("t.heic")});
    return out;
}

// The same stripes drawn as an SVG of the same size, written to dir.
inline QString svgSample(const QTemporaryDir& dir)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='2000'>"
                     "<rect width='3000' height='2000' fill='darkcyan'/>";
    for (int y = 0; y < 2000; y += 3)
        svg += QStringLiteral("<line x1='0' y1='%1' x2='3000' y2='%2' stroke='%3'/>")
                   .arg(y)
                   .arg(2000 - y)
                   .arg(QColor::fromHsv((y * 7) % 360, 200, 220).name())
                   .toLatin1();
    svg += "</svg>";
    const QString path = dir.filePath("p.svg");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(svg);
    return path;
}
