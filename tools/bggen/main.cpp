// Draws the default categories' background pictures: starfields and nebulae,
// wood grain, stone and marble, tileable web backgrounds and a few assorted
// ones, in every format the browser reads. Deterministic: the same files on
// every run.
//   bggen OUTPUT_DIR     (OUTPUT_DIR/cosmic, misc, wood, stone, web)

#include "Noise.h"
#include "Writers.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Computes pictures from seeded noise, random numbers and plain geometry, and writes them to
// subfolders of one output folder. Many raster pictures are a Field, a function from pixel to
// brightness, coloured through a list of Stops by trueColor() or indexed(); others set pixels or
// paint directly, and vector pictures are recorded in a WmfRecorder. A finished picture goes to
// one of the save functions, which gets its path from outPath() and hands the outcome to report().
// main() must set g_out before the first save, and g_ok gathers the outcomes into the exit code.
// With --sheet the program instead draws a contact sheet of an existing folder and uses neither
// global.
constexpr double kPi = 3.14159265358979323846;
// Output root without a trailing slash; outPath() adds the separators.
QString g_out;
// Falls to false at the first failed picture and stays there, so a later success cannot hide it.
bool g_ok = true;

// One colour of a ramp at position `at` in 0..1. Lists must be in ascending order, since ramp()
// takes the first stop that is not below its input.
struct Stop {
    double at;
    QColor color;
};

// Linear blend between the two stops around t. With the oak ramp, t = 0.25 lies halfway between
// the stops at 0 and 0.5, giving about (144, 92, 46). The list must not be empty, and its first
// stop should be at 0, because a t below that stop would be extrapolated from the first pair.
QColor ramp(const QList<Stop>& stops, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    for (int i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            // The lower bound on the divisor keeps two stops at the same position from dividing by
            // zero.
            const double f = (t - stops[i - 1].at) / std::max(1e-9, stops[i].at - stops[i - 1].at);
            const QColor a = stops[i - 1].color, b = stops[i].color;
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                                    float(a.greenF() + (b.greenF() - a.greenF()) * f),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * f));
        }
    }
    // Reached when t lies past the last stop, or when the list has a single colour.
    return stops.last().color;
}

// A scalar field 0..1 drawn through a colour ramp, as true colour or as a
// 256-colour image whose palette is the ramp.
using Field = std::function<double(int x, int y)>;

// Values outside 0..1 are harmless here because ramp() clamps them.
QImage trueColor(int w, int h, const Field& field, const QList<Stop>& stops)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = ramp(stops, field(x, y)).rgb();
    }
    return img;
}

// Entry i of the palette is the ramp at i / 255, so a pixel needs just its field value scaled to
// 0..255: 0.5 becomes 127.5 and rounds to entry 128. The colours are therefore the ramp in 256
// steps, without dithering.
QImage indexed(int w, int h, const Field& field, const QList<Stop>& stops)
{
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = ramp(stops, i / 255.0).rgb();
    img.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        uchar* line = img.scanLine(y);
        // The clamp must come before the cast to uchar, which would wrap a value such as 256 round
        // to 0.
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::lround(std::clamp(field(x, y), 0.0, 1.0) * 255));
    }
    return img;
}

// Creates the folder on demand. The result of mkpath() is not looked at; a folder that could not
// be made shows up when the write into it fails.
QString outPath(const QString& folder, const QString& name)
{
    QDir().mkpath(g_out + QLatin1Char('/') + folder);
    return g_out + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

// Must be called after the file is written, as the size is read from disk. A failure is printed
// and remembered, but the run goes on to the next picture.
void report(const QString& path, bool ok)
{
    std::printf("%s %s (%lld bytes)\n", ok ? "wrote" : "FAILED", qPrintable(path), QFileInfo(path).size());
    g_ok = g_ok && ok;
}

// A negative quality leaves the format's default in force, which is how the BMP files are saved.
void saveQt(const QString& folder, const QString& name, const QImage& img, const char* format, int quality = -1)
{
    const QString path = outPath(folder, name);
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (QByteArray(format) == "jpeg")
        writer.setOptimizedWrite(true);
    report(path, writer.write(img));
}

// Reads the file back and compares it with what was meant, pixel for pixel.
void saveGif(const QString& folder, const QString& name, const QImage& img)
{
    const QString path = outPath(folder, name);
    bool ok = writeGif(path, img);
    if (ok) {
        // Both sides are converted to RGB32 so that the colours are compared and not the palette
        // indices, which a reader may number differently. A file that cannot be read gives a null
        // image, which does not match and so counts as a failure.
        const QImage back = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
        ok = back == img.convertToFormat(QImage::Format_RGB32);
    }
    report(path, ok);
}

// Calls `draw` once per size, so that small icons are drawn afresh instead of being shrunk from a
// large one. The check afterwards covers the number of images, their order and their sizes, not
// their pixels.
void saveIco(const QString& folder, const QString& name, const std::function<QImage(int)>& draw)
{
    const QString path = outPath(folder, name);
    QList<QImage> images;
    for (int s : {16, 32, 48})
        images << draw(s);
    bool ok = writeIco(path, images);
    QImageReader reader(path);
    ok = ok && reader.imageCount() == 3;
    // Stops at the first mismatch, and does not run at all if the write or the image count already
    // failed.
    for (int i = 0; ok && i < 3; ++i) {
        reader.jumpToImage(i);
        ok = reader.read().size() == images[i].size();
    }
    report(path, ok);
}

// Unlike the GIF and icon paths, success here means just that the file was written; it is not read
// back.
void saveWmf(const QString& folder, const QString& name, const WmfRecorder& wmf)
{
    const QString path = outPath(folder, name);
    report(path, wmf.save(path));
}

// ---- cosmic -------------------------------------------------------------------

QImage nebula(int w, int h, std::uint32_t seed, QColor a, QColor b, double density)
{
    // Two noise sources with different seeds, so that the cloud shapes do not simply follow the
    // pattern that bends them.
    const Noise n(seed), m(seed * 7 + 3);
    QImage img(w, h, QImage::Format_RGB32);
    // Noise coordinates advance by 1 every 220 pixels, which sets the size of the largest clouds.
    const double s = 1.0 / 220;
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double warp = n.fbm(x * s * 0.7, y * s * 0.7, 0, 4);
            // The first noise shifts the point at which the second is sampled, in opposite
            // directions for x and y. This pulls round blobs into swirls.
            const double f = m.fbm(x * s + warp * 2.5, y * s - warp * 1.5, 0, 6);
            const double fil = 1 - n.turbulence(x * s * 2 + 11, y * s * 2 + 5, 0, 5);
            // Noise up to 0.38 gives empty sky, and the power thins the cloud edges. For f = 0.6:
            // 0.22 * 2.2 = 0.484, raised to 1.6 is about 0.31, and density 0.9 leaves about 0.28.
            double cloud = std::pow(std::clamp((f - 0.38) * 2.2, 0.0, 1.0), 1.6) * density;
            // Filaments can dim the cloud to 0.55 of its brightness but add no light where there
            // is no cloud.
            cloud *= 0.55 + 0.45 * fil * fil;
            // The warp value also picks the colour, so hue follows the swirls: below 0.1875 it is
            // purely `a`, above 0.8125 purely `b`.
            const double mix = std::clamp(warp * 1.6 - 0.3, 0.0, 1.0);
            const double r = (a.redF() * (1 - mix) + b.redF() * mix) * cloud;
            const double g = (a.greenF() * (1 - mix) + b.greenF() * mix) * cloud;
            // The constant keeps empty sky at a very dark blue, (0, 0, 6), instead of black.
            const double bl = (a.blueF() * (1 - mix) + b.blueF() * mix) * cloud + 0.025;
            line[x] = qRgb(int(std::clamp(r, 0.0, 1.0) * 255), int(std::clamp(g, 0.0, 1.0) * 255),
                           int(std::clamp(bl, 0.0, 1.0) * 255));
        }
    }
    return img;
}

// Paints over what the image already holds, so the background must be drawn first. Its painter
// ends on return, which lets the caller open another one on the same image.
void stars(QImage& img, std::uint64_t seed, int count)
{
    Rng rng(seed);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        // The draws are taken in a fixed order, four per star: x, y, magnitude, tint. An extra
        // draw anywhere would move the stars that follow it.
        const double x = rng.uniform() * img.width(), y = rng.uniform() * img.height();
        const double mag = std::pow(rng.uniform(), 8); // most stars faint
        const double tint = rng.uniform();
        QColor c = tint < 0.2 ? QColor(255, 210, 170) : tint < 0.4 ? QColor(180, 200, 255) : QColor(255, 255, 255);
        // Reaching 0.7 after the eighth power takes a draw above about 0.956, so with evenly
        // spread draws some 4 stars in 100 get a glow and a cross.
        if (mag > 0.7) {
            // Grows from 2 pixels at magnitude 0.7 to 8 at magnitude 1; the arms of the cross
            // reach 1.4 times as far.
            const double radius = 2 + (mag - 0.7) * 20;
            QRadialGradient glow(QPointF(x, y), radius);
            QColor inner = c;
            inner.setAlphaF(0.9f);
            QColor outer = c;
            outer.setAlpha(0);
            glow.setColorAt(0, inner);
            glow.setColorAt(0.25, QColor(c.red(), c.green(), c.blue(), 90));
            glow.setColorAt(1, outer);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(QPointF(x, y), radius, radius);
            p.setPen(QPen(QColor(c.red(), c.green(), c.blue(), 110), 1));
            p.drawLine(QPointF(x - radius * 1.4, y), QPointF(x + radius * 1.4, y));
            p.drawLine(QPointF(x, y - radius * 1.4), QPointF(x, y + radius * 1.4));
        } else {
            c.setAlphaF(float(0.25 + mag * 2));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            const double r = 0.45 + mag * 1.5;
            p.drawEllipse(QPointF(x, y), r, r);
        }
    }
}

void cosmic()
{
    {
        QImage img = nebula(1024, 768, 11, QColor(230, 70, 160), QColor(60, 120, 255), 0.9);
        stars(img, 1, 1400);
        saveQt("cosmic", "Crimson Nebula.jpg", img, "jpeg", 82);
    }
    {
        QImage img = nebula(1024, 768, 29, QColor(40, 200, 190), QColor(120, 60, 220), 0.8);
        stars(img, 2, 1600);
        saveQt("cosmic", "Teal Drift.jpg", img, "jpeg", 82);
    }
    {
        QImage img(1024, 768, QImage::Format_RGB32);
        img.fill(QColor(2, 3, 10));
        stars(img, 3, 2600);
        // A band of faint light across the field.
        QImage band = nebula(1024, 768, 5, QColor(200, 190, 160), QColor(140, 150, 200), 0.35);
        QPainter p(&img);
        // Adds the band's light to the picture, so stars inside it stay at least as bright as
        // before; normal painting would cover them with the opaque mask.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        QImage mask(img.size(), QImage::Format_ARGB32);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                // Vertical distance from a slanting line through (512, 422.4) that drops 0.45
                // pixels per pixel to the right, in units of 160 pixels. At 160 pixels from the
                // line the band keeps e^-1, about 0.37, of its light.
                const double d = std::fabs((y - 768 * 0.55) - (x - 512) * 0.45) / 160.0;
                const double k = std::exp(-d * d);
                const QRgb c = band.pixel(x, y);
                mask.setPixel(x, y, qRgba(int(qRed(c) * k), int(qGreen(c) * k), int(qBlue(c) * k), 255));
            }
        p.drawImage(0, 0, mask);
        // Ends painting on the image before it is saved.
        p.end();
        saveQt("cosmic", "Starfield.jpg", img, "jpeg", 85);
    }
    {
        // 256 colours: the field is cloud brightness with stars at the top of the ramp.
        const Noise n(77);
        Rng rng(9);
        QVector<QPoint> pts;
        QImage starMap(640, 480, QImage::Format_Grayscale8);
        starMap.fill(0);
        // Two stars may land on the same pixel, so 900 is an upper limit. The draws must stay
        // below 1, or the position would fall outside the map.
        for (int i = 0; i < 900; ++i) {
            const int x = int(rng.uniform() * 640), y = int(rng.uniform() * 480);
            starMap.setPixel(x, y, qRgb(255, 255, 255));
        }
        // Cloud values stop at 0.8 and star values run from 0.85 to 0.99, so the two share no
        // palette entries. The star's shade comes from its position: at (10, 20), 650 % 15 = 5
        // gives 0.90. The lambda holds references to the locals above and must be used before they
        // go out of scope.
        const Field f = [&](int x, int y) {
            if (qGray(starMap.pixel(x, y)) > 0)
                return 0.85 + ((x * 31 + y * 17) % 15) / 100.0;
            const double c = n.fbm(x / 150.0, y / 150.0, 0, 6);
            return std::clamp((c - 0.42) * 1.6, 0.0, 0.8);
        };
        // The close stops at 0.8 and 0.84 switch from the warm cloud tone to the pale star tone
        // within the gap between the two value ranges.
        const QList<Stop> stops{{0, QColor(3, 2, 12)},         {0.3, QColor(40, 20, 90)},
                                {0.55, QColor(150, 50, 130)},  {0.8, QColor(255, 170, 120)},
                                {0.84, QColor(200, 200, 230)}, {1, QColor(255, 255, 255)}};
        saveGif("cosmic", "Violet Cloud.gif", indexed(640, 480, f, stops));
    }
    {
        // A ringed planet over a dark sky, as vector drawing.
        WmfRecorder wmf(800, 600);
        wmf.setNullPen();
        // Thirty strips of 20 units fill the height of 600, brightening slightly downwards. A
        // recorded picture is painted in call order, so the sky has to come first.
        for (int i = 0; i < 30; ++i) {
            const int v = 8 + i;
            wmf.setBrush(QColor(v / 3, v / 4, v));
            wmf.rectangle(QRect(0, i * 20, 800, 20));
        }
        Rng rng(4);
        wmf.setBrush(QColor(255, 255, 240));
        for (int i = 0; i < 160; ++i) {
            const int x = int(rng.uniform() * 800), y = int(rng.uniform() * 600), r = 1 + int(rng.uniform() * 2.2);
            wmf.ellipse(QRect(x - r, y - r, 2 * r, 2 * r));
        }
        const QPoint c(470, 300);
        // Shades the planet with stacked discs, largest and darkest first. The radius shrinks from
        // 170 to 104 while the centre moves 3 right and 2 up per step, which puts the light at the
        // upper right.
        for (int i = 0; i < 12; ++i) {
            const int r = 170 - i * 6;
            wmf.setBrush(
                ramp({{0, QColor(120, 70, 40)}, {0.5, QColor(220, 160, 100)}, {1, QColor(250, 225, 180)}}, i / 11.0));
            wmf.ellipse(QRect(c.x() - r + i * 3, c.y() - r - i * 2, 2 * r, 2 * r));
        }
        wmf.setNullBrush();
        // Five nested arcs, recorded after the planet so that they pass in front of it.
        for (int i = 0; i < 5; ++i) {
            wmf.setPen(QColor(210 - i * 15, 190 - i * 12, 160 - i * 10), 5);
            const int rx = 300 + i * 14, ry = 62 + i * 4;
            QVector<QPoint> ring;
            for (int k = 0; k <= 72; ++k) {
                const double t = kPi * 0.08 + k / 72.0 * kPi * 0.84; // the front half of the ring
                // Adding pi to the cosine's angle makes the arc run from left to right, while the
                // positive sine keeps it below the centre. For the first ring the points go from
                // (180, 315) through (470, 362) at k = 36.
                ring << QPoint(c.x() + int(rx * std::cos(t + kPi)), c.y() + int(ry * std::sin(t)));
            }
            wmf.polyline(ring);
        }
        saveWmf("cosmic", "Ringed Planet.wmf", wmf);
    }
}

// ---- wood ---------------------------------------------------------------------

// Rings around an axis off to the side, bent by noise; `period` > 0 tiles.
Field woodField(std::uint32_t seed, int w, int h, double rings, int period)
{
    // Captures by value, because the returned field outlives this call. The noise is rebuilt from
    // the seed inside, so a result depends on x and y alone.
    return [=](int x, int y) {
        const Noise n(seed);
        const double u = double(x) / w, v = double(y) / h;
        const int cells = period > 0 ? period : 0;
        const double bend = n.fbm(u * (cells ? cells : 4), v * (cells ? cells : 4), cells, 4);
        // The grain changes faster across the picture than down it, which draws it out into
        // upright streaks.
        const double grain =
            n.fbm(u * (cells ? cells * 16 : 64), v * (cells ? cells * 2 : 8), cells ? cells * 16 : 0, 3);
        // Measured in rings: `rings` bands from top to bottom, moved by up to 3 rings where the
        // bend noise reaches 1, and roughened a little by the grain.
        const double t = v * rings + bend * 3.0 + grain * 0.25;
        double ringV = 0.5 + 0.5 * std::sin(t * 2 * kPi);
        // Narrows the bright crests: a middle value of 0.5 falls to about 0.19 while 1 stays 1.
        ringV = std::pow(ringV, 2.4);
        return std::clamp(0.15 + ringV * 0.55 + grain * 0.35, 0.0, 1.0);
    };
}

void wood()
{
    // The ramps run from the dark wood between rings to the bright crests. The woods share one
    // field and differ in colour, seed and ring count.
    const QList<Stop> oak{{0, QColor(112, 66, 30)}, {0.5, QColor(176, 118, 62)}, {1, QColor(224, 176, 112)}};
    const QList<Stop> walnut{{0, QColor(40, 22, 12)}, {0.55, QColor(92, 56, 32)}, {1, QColor(150, 102, 62)}};
    const QList<Stop> pine{{0, QColor(170, 112, 52)}, {0.5, QColor(222, 176, 110)}, {1, QColor(246, 218, 164)}};
    saveQt("wood", "Oak.jpg", trueColor(1024, 768, woodField(3, 1024, 768, 18, 0), oak), "jpeg", 80);
    saveQt("wood", "Walnut.jpg", trueColor(1024, 768, woodField(8, 1024, 768, 26, 0), walnut), "jpeg", 80);
    saveQt("wood", "Pine Tile.bmp", trueColor(256, 256, woodField(5, 256, 256, 6, 4), pine), "bmp");
    saveGif("wood", "Cherry Tile.gif",
            indexed(192, 192, woodField(12, 192, 192, 5, 4),
                    {{0, QColor(100, 34, 20)}, {0.5, QColor(160, 70, 40)}, {1, QColor(210, 120, 80)}}));
}

// ---- stone --------------------------------------------------------------------

Field marbleField(std::uint32_t seed, int w, int h, int period)
{
    return [=](int x, int y) {
        const Noise n(seed);
        const double u = double(x) / w, v = double(y) / h;
        const int cells = period > 0 ? period : 5;
        // Without a period there are 5 cells per side and the noise does not repeat.
        const double turb = n.turbulence(u * cells, v * cells, period > 0 ? cells : 0, 6);
        // The absolute value folds the sine into narrow dark creases where it crosses zero.
        // Turbulence shifts the phase by up to 9 radians per unit, almost one and a half waves,
        // and so makes the veins wander.
        const double veins = std::fabs(std::sin((u + v * 0.6) * 2 * kPi * (period > 0 ? 2 : 3) + turb * 9));
        // The 0.35 power lifts values quickly, 0.1 becoming about 0.45, so that dark tones stay
        // close to the veins. The weights add up to 1, and fine noise supplies the last 0.15.
        return std::clamp(std::pow(veins, 0.35) * 0.85 + n.fbm(u * 40, v * 40, period > 0 ? 40 : 0, 2) * 0.15, 0.0,
                          1.0);
    };
}

// Here `period` is a switch: a value above 0 makes the noise repeat over the fixed 8 and 180
// cells, whatever the number.
Field graniteField(std::uint32_t seed, int w, int h, int period)
{
    return [=](int x, int y) {
        // A separate seed keeps the specks from lining up with the mottling underneath.
        const Noise n(seed), s(seed + 101);
        const double u = double(x) / w, v = double(y) / h;
        const int c = period > 0 ? period : 0;
        const double base = n.fbm(u * 8, v * 8, c ? 8 : 0, 5);
        const double speck = s.value(u * 180, v * 180, c ? 180 : 0);
        // Noise in 0..1 gives a body tone of 0.2 to 0.8, which leaves both ends of the ramp to the
        // dark specks at 0.05 and the light ones at 0.97.
        double t = base * 0.6 + 0.2;
        if (speck > 0.86)
            t = 0.05;
        else if (speck < 0.08)
            t = 0.97;
        return t;
    };
}

void stone()
{
    // Low values are the veins, so the first stops are grey and the stone is nearly white from
    // there up.
    saveQt("stone", "White Marble.jpg",
           trueColor(1024, 768, marbleField(21, 1024, 768, 0),
                     {{0, QColor(90, 96, 104)}, {0.35, QColor(190, 192, 196)}, {1, QColor(246, 244, 240)}}),
           "jpeg", 80);
    saveQt("stone", "Granite.jpg",
           trueColor(1024, 768, graniteField(4, 1024, 768, 0),
                     {{0, QColor(25, 22, 22)},
                      {0.4, QColor(120, 96, 90)},
                      {0.7, QColor(178, 150, 140)},
                      {1, QColor(240, 232, 226)}}),
           "jpeg", 78);
    saveQt("stone", "Green Marble Tile.bmp",
           trueColor(256, 256, marbleField(33, 256, 256, 4),
                     {{0, QColor(10, 40, 28)}, {0.5, QColor(40, 100, 70)}, {1, QColor(200, 230, 210)}}),
           "bmp");
    saveGif("stone", "Slate Tile.gif",
            indexed(160, 160,
                    [](int x, int y) {
                        // The noise is three times as dense downwards as across, which flattens it
                        // into layers. As 12 is a multiple of the period 4, the pattern still
                        // repeats vertically.
                        const Noise n(55);
                        const double u = x / 160.0, v = y / 160.0;
                        return 0.2 + 0.6 * n.fbm(u * 4, v * 12, 4, 6) + 0.1 * n.value(u * 64, v * 64, 64);
                    },
                    {{0, QColor(40, 46, 54)}, {0.6, QColor(86, 96, 108)}, {1, QColor(150, 160, 170)}}));
}

// ---- web backgrounds (all tile) -----------------------------------------------

void web()
{
    saveGif("web", "Parchment.gif",
            indexed(128, 128,
                    [](int x, int y) {
                        // The scales must match the periods for the edges to join: 128 / 32 = 4
                        // and 128 / 2 = 64. A change to the picture size needs a change here too.
                        const Noise n(61);
                        return 0.3 + 0.5 * n.fbm(x / 32.0, y / 32.0, 4, 5) + 0.15 * n.value(x / 2.0, y / 2.0, 64);
                    },
                    {{0, QColor(214, 192, 150)}, {1, QColor(250, 240, 214)}}));
    saveGif("web", "Blue Weave.gif",
            indexed(64, 64,
                    [](int x, int y) {
                        const Noise n(62);
                        // Integer division makes a chequerboard of 8-pixel squares whose threads
                        // bulge along x on even squares and along y on odd ones. The value is 0 at
                        // a square's first pixel and 1 at its fifth. Eight squares per side, an
                        // even number, let the board continue across the tile's edges.
                        const double weave =
                            ((x / 8 + y / 8) % 2 == 0) ? std::sin((x % 8) / 8.0 * kPi) : std::sin((y % 8) / 8.0 * kPi);
                        return 0.25 + 0.5 * weave + 0.2 * n.value(x / 4.0, y / 4.0, 16);
                    },
                    {{0, QColor(140, 160, 200)}, {1, QColor(226, 234, 250)}}));
    saveQt("web", "Soft Clouds.jpg",
           trueColor(256, 256,
                     [](int x, int y) {
                         const Noise n(63);
                         return n.fbm(x / 64.0, y / 64.0, 4, 6);
                     },
                     {{0, QColor(120, 170, 230)}, {0.55, QColor(190, 215, 245)}, {1, QColor(255, 255, 255)}}),
           "jpeg", 85);
    saveQt("web", "Linen.jpg",
           trueColor(200, 200,
                     [](int x, int y) {
                         const Noise n(64);
                         // Thread spacings of 4 and 5 pixels both divide 200, and 200 / 25 = 8 is
                         // the noise period, so the pattern repeats at the edges.
                         const double thread =
                             0.5 + 0.25 * std::sin(x * 2 * kPi / 4) + 0.25 * std::sin(y * 2 * kPi / 5);
                         return 0.3 * thread + 0.7 * n.fbm(x / 25.0, y / 25.0, 8, 4);
                     },
                     {{0, QColor(200, 194, 176)}, {1, QColor(244, 240, 230)}}),
           "jpeg", 85);
    {
        // A green paper with a soft left border strip.
        const Noise n(65);
        QImage img(96, 96, QImage::Format_RGB32);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                // Noise in 0..1 is moved to 0.5..1, so just the lighter half of the ramp shows and
                // the contrast stays low.
                const double t = 0.5 + 0.5 * n.fbm(x / 24.0, y / 24.0, 4, 4);
                img.setPixel(x, y, ramp({{0, QColor(200, 226, 196)}, {1, QColor(236, 248, 232)}}, t).rgb());
            }
        saveQt("web", "Mint Paper.bmp", img, "bmp");
    }
}

// ---- misc ---------------------------------------------------------------------

void misc()
{
    {
        // Aurora curtains over a night horizon.
        const Noise n(71);
        QImage img(1024, 768, QImage::Format_RGB32);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                const double u = x / 1024.0, v = y / 768.0;
                const double sky = v;
                QColor c = ramp({{0, QColor(4, 8, 30)}, {0.7, QColor(14, 30, 60)}, {1, QColor(30, 40, 70)}}, sky);
                // Height of the curtain's bright line as a fraction of the picture: 0.35 from the
                // top, swinging by 0.12 either way.
                const double wave = 0.35 + 0.12 * std::sin(u * 7 + n.fbm(u * 3, 0.5, 0, 3) * 5);
                const double d = (v - wave) / 0.22;
                // The light fades gently below the line and sharply above it. At d = 0.5 below it,
                // e^-0.75 leaves about 0.47; the same distance above, e^-10 leaves almost nothing.
                double k = d > 0 ? std::exp(-d * d * 3) : std::exp(-d * d * 40);
                // Noise with 60 cells across and 2 down breaks the curtain into upright rays.
                k *= 0.55 + 0.45 * n.fbm(u * 60, v * 2, 0, 3);
                // Below the line -d is negative and clamps to 0, which is pure green; above it the
                // colour shifts towards violet as the light fades.
                const QColor g = ramp({{0, QColor(40, 255, 140)}, {1, QColor(160, 80, 255)}}, std::clamp(-d, 0.0, 1.0));
                // The glow is added to the sky, and the sum can pass 255, which QColor does not
                // accept, hence the limit.
                c = QColor(std::min(255, int(c.red() + g.red() * k)), std::min(255, int(c.green() + g.green() * k)),
                           std::min(255, int(c.blue() + g.blue() * k)));
                // Comes last so that the ground hides the glow. For noise in 0..1 its edge lies
                // between 0.77 and 0.82 of the height.
                if (v > 0.82 - 0.05 * n.fbm(u * 6, 3, 0, 4))
                    c = QColor(3, 5, 10);
                img.setPixel(x, y, c.rgb());
            }
        saveQt("misc", "Aurora.jpg", img, "jpeg", 82);
    }
    saveQt("misc", "Sunset Plasma.jpg",
           trueColor(1024, 768,
                     [](int x, int y) {
                         const double u = x / 1024.0, v = y / 768.0;
                         // Three sines add up to -3..3, which the next line maps exactly onto
                         // 0..1.
                         const double p =
                             std::sin(u * 9) + std::sin(v * 7 + u * 3) + std::sin(std::hypot(u - 0.5, v - 0.4) * 14);
                         return 0.5 + p / 6;
                     },
                     {{0, QColor(40, 10, 60)},
                      {0.35, QColor(190, 40, 80)},
                      {0.7, QColor(250, 150, 60)},
                      {1, QColor(255, 236, 170)}}),
           "jpeg", 84);
    saveGif("misc", "Rainbow Rings.gif",
            indexed(640, 480,
                    [](int x, int y) {
                        const double r = std::hypot(x - 320.0, y - 240.0);
                        // Starts over every 160 pixels from the centre; r = 200 gives 0.25. The
                        // ramp ends on the colour it starts with, so the restart leaves no edge.
                        return std::fmod(r / 160.0, 1.0);
                    },
                    {{0, QColor(230, 40, 40)},
                     {0.2, QColor(250, 180, 30)},
                     {0.4, QColor(90, 200, 60)},
                     {0.6, QColor(40, 160, 230)},
                     {0.8, QColor(130, 60, 210)},
                     {1, QColor(230, 40, 40)}}));
    saveIco("misc", "Sun.ico", [](int s) {
        QImage img(s, s, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing uses a 48-unit canvas at any size, so pen widths scale too: 3 units become 1
        // pixel in the 16-pixel icon.
        p.scale(s / 48.0, s / 48.0);
        p.setPen(QPen(QColor(240, 150, 20), 3, Qt::SolidLine, Qt::RoundCap));
        // Twelve rays, 30 degrees apart. They end at radius 22, and the round cap adds 1.5, which
        // stays inside the half width of 24.
        for (int i = 0; i < 12; ++i) {
            const double a = i * kPi / 6;
            p.drawLine(QPointF(24 + 15 * std::cos(a), 24 + 15 * std::sin(a)),
                       QPointF(24 + 22 * std::cos(a), 24 + 22 * std::sin(a)));
        }
        // The gradient's centre sits up and left of the disc's, which gives the sun an off-centre
        // highlight.
        QRadialGradient g(QPointF(20, 20), 14);
        g.setColorAt(0, QColor(255, 250, 180));
        g.setColorAt(1, QColor(250, 190, 30));
        p.setPen(QPen(QColor(220, 130, 10), 1.5));
        p.setBrush(g);
        p.drawEllipse(QPointF(24, 24), 12, 12);
        return img;
    });
    saveIco("misc", "Leaf.ico", [](int s) {
        QImage img(s, s, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(s / 48.0, s / 48.0);
        QPainterPath leaf;
        leaf.moveTo(8, 40);
        // Two curves, out to the tip at (42, 6) and back to the stem at (8, 40), so the outline
        // closes by itself.
        leaf.cubicTo(6, 18, 22, 6, 42, 6);
        leaf.cubicTo(42, 26, 30, 42, 8, 40);
        p.setPen(QPen(QColor(30, 90, 30), 2));
        p.setBrush(QColor(80, 170, 60));
        p.drawPath(leaf);
        p.setPen(QPen(QColor(200, 240, 170), 1.5));
        p.drawLine(QPointF(9, 39), QPointF(36, 12));
        return img;
    });
    {
        // Mountains at dusk, as vector drawing.
        WmfRecorder wmf(800, 600);
        wmf.setNullPen();
        const QList<Stop> sky{{0, QColor(30, 30, 90)}, {0.55, QColor(200, 90, 110)}, {1, QColor(255, 190, 110)}};
        // The strips reach down to 400. The farthest ridge lies at 380 or higher on the page, so
        // its polygon covers everything below the sky.
        for (int i = 0; i < 40; ++i) {
            wmf.setBrush(ramp(sky, i / 39.0));
            wmf.rectangle(QRect(0, i * 10, 800, 10));
        }
        wmf.setBrush(QColor(255, 230, 150));
        wmf.ellipse(QRect(480, 250, 120, 120));
        const QColor layers[] = {QColor(120, 70, 110), QColor(80, 45, 90), QColor(45, 28, 60), QColor(20, 14, 30)};
        Rng rng(12);
        // Ridges go from back to front, each base 70 units lower and each colour darker, so nearer
        // ones overlap those behind.
        for (int l = 0; l < 4; ++l) {
            QVector<QPoint> poly{QPoint(0, 600)};
            const int base = 300 + l * 70;
            double hgt = 0;
            for (int x = 0; x <= 800; x += 20) {
                // A random walk: the largest step shrinks from 30 units on the farthest ridge to
                // 18 on the nearest.
                hgt += (rng.uniform() - 0.5) * (60 - l * 8);
                // Keeps the walk from drifting off; the lower limit of 80 is also what keeps the
                // first ridge above the end of the sky strips.
                hgt = std::clamp(hgt, -120.0, 80.0);
                poly << QPoint(x, base + int(hgt));
            }
            // With the first point at (0, 600), this closes the shape along the bottom edge.
            poly << QPoint(800, 600);
            wmf.setBrush(layers[l]);
            wmf.polygon(poly);
        }
        saveWmf("misc", "Dusk Mountains.wmf", wmf);
    }
    {
        // Overlapping translucent-looking circles in a grid: a bright pattern.
        WmfRecorder wmf(640, 480);
        wmf.setNullPen();
        wmf.setBrush(QColor(250, 246, 236));
        wmf.rectangle(QRect(0, 0, 640, 480));
        const QList<Stop> hues{{0, QColor(240, 120, 90)}, {0.5, QColor(90, 170, 220)}, {1, QColor(130, 200, 120)}};
        for (int gy = 0; gy < 6; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                const int cx = 40 + gx * 80, cy = 40 + gy * 80;
                // Radii 36, 27, 18 and 9, largest first so that the smaller discs stay visible,
                // with lightness factors 100, 127, 154 and 181.
                for (int r = 36; r > 0; r -= 9) {
                    // The hue position moves along the diagonals and wraps at 1: cell (7, 5) with
                    // r = 36 gives 1.2 + 0.3 = 1.5, taken as 0.5.
                    wmf.setBrush(ramp(hues, std::fmod((gx + gy) / 10.0 + r / 120.0, 1.0)).lighter(100 + (36 - r) * 3));
                    wmf.ellipse(QRect(cx - r, cy - r, 2 * r, 2 * r));
                }
            }
        wmf.setPen(QColor(60, 60, 80), 2);
        // Without this the frame's rectangle would be filled and cover the circles.
        wmf.setNullBrush();
        wmf.rectangle(QRect(4, 4, 632, 472));
        // Goes to the web folder although it is drawn here, so that folder is filled by two
        // functions.
        saveWmf("web", "Circles.wmf", wmf);
    }
}

} // namespace

// A contact sheet of every raster picture below `dir`, for a look at them.
int contactSheet(const QString& dir, const QString& out)
{
    // Looks exactly one folder deep, the layout the generator writes. Sorting by name keeps the
    // sheet's order the same between runs.
    QStringList files;
    for (const QString& sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString& f : QDir(dir + QLatin1Char('/') + sub).entryList(QDir::Files, QDir::Name))
            files << sub + QLatin1Char('/') + f;
    const int cols = 5, cw = 240, ch = 200;
    // Rounds the number of rows up: 24 files in 5 columns need (24 + 4) / 5 = 5 rows.
    QImage sheet(cols * cw, int((files.size() + cols - 1) / cols) * ch, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < files.size(); ++i) {
        const QRect cell((i % cols) * cw, (i / cols) * ch, cw, ch);
        const QImage img = QImageReader(dir + QLatin1Char('/') + files[i]).read();
        // A file Qt cannot read leaves its cell without a picture, but the name is still written.
        if (!img.isNull())
            p.drawImage(cell.adjusted(4, 4, -4, -24), img.scaled(cw - 8, ch - 28, Qt::KeepAspectRatio));
        p.drawText(cell.adjusted(4, ch - 22, -4, 0), Qt::AlignLeft, files[i]);
    }
    p.end();
    return sheet.save(out) ? 0 : 1;
}

int main(int argc, char** argv)
{
    // Needed before text can be painted on the contact sheet, as Qt's fonts depend on the
    // application object.
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--sheet")
        return contactSheet(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // Wrong usage exits with 2, which sets it apart from the 1 for a picture or sheet that could
    // not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: bggen OUTPUT_DIR | bggen --sheet DIR OUT.png\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    // The five groups use their own fixed seeds and share no random state, so their order does not
    // affect the pictures.
    cosmic();
    wood();
    stone();
    web();
    misc();
    return g_ok ? 0 : 1;
}
