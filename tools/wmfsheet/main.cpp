// A comparison sheet for metafile rendering: each metafile of a folder as we
// draw it beside LibreOffice Draw's import and Inkscape's, and beside the
// drawing the file was written from where the folder holds it (an .svg or
// .fodg of the same name). For a person to look at; the figures go to
// stdout: per file, the distance of each drawing from the others (RGB RMSE,
// 0..1, after trimming each to what was drawn, fitting both into the same
// box and shrinking to 48 x 48) and the time each reader took, then
// summary lines.
//   wmfsheet [folder] [sheet.png] [side]
// LibreOffice reads only the files' WMF records: embedded-EMF escape records
// are stripped from the copy it is given. Both programs are installed (Debian
// packages libreoffice-draw and inkscape) when they are missing.

#include "WmfRenderer.h"
#include "wmfcommon/WmfPrecheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace mf::wmf;

namespace {

constexpr int kDistanceSide = 48;

bool haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("inkscape")).isEmpty();
}

bool installTools()
{
    if (haveTools())
        return true;
    std::fprintf(stderr, "installing libreoffice-draw and inkscape...\n");
    QProcess apt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    apt.setProcessEnvironment(env);
    apt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    apt.start(QStringLiteral("apt-get"),
              {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"),
               QStringLiteral("libreoffice-draw"), QStringLiteral("inkscape")});
    apt.waitForFinished(-1);
    return haveTools();
}

// The metafile without its embedded-EMF comments (escape records carrying
// "WMFC"), so that a reader that prefers them draws the WMF records.
QByteArray withoutEmbeddedEmf(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const PrecheckResult check = precheckWmf(data, std::size_t(bytes.size()));
    if (check.status != PrecheckStatus::Ok)
        return bytes;
    QByteArray out = bytes.left(qsizetype(check.headerOffset + 18));
    quint32 maxWords = 3;
    for (std::size_t pos = check.headerOffset + 18; pos + 6 <= check.recordsEnd;) {
        const quint32 words = qFromLittleEndian<quint32>(data + pos);
        const quint16 function = qFromLittleEndian<quint16>(data + pos + 4);
        if (function == 0)
            break;
        const bool embedded = function == 0x0626 && words >= 7 && qFromLittleEndian<quint16>(data + pos + 6) == 15 &&
                              qFromLittleEndian<quint32>(data + pos + 10) == 0x43464D57u;
        if (!embedded) {
            out.append(bytes.mid(qsizetype(pos), qsizetype(words) * 2));
            maxWords = std::max(maxWords, words);
        }
        pos += std::size_t(words) * 2;
    }
    out.append(QByteArray("\x03\x00\x00\x00\x00\x00", 6));
    auto* h = reinterpret_cast<uchar*>(out.data()) + check.headerOffset;
    qToLittleEndian<quint32>(quint32((out.size() - qsizetype(check.headerOffset)) / 2), h + 6);
    qToLittleEndian<quint32>(maxWords, h + 12);
    return out;
}

struct Run {
    QImage image;
    double seconds = 0;
};

Run runTool(const QString& program, const QStringList& args, const QString& output)
{
    QFile::remove(output);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    Run r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.image = QImage(output);
    return r;
}

// LibreOffice puts an imported picture on a page, centred, at its own size
// (not always the one its frame gives) or shrunk to fit: the picture's box
// is cut out of the page. The box has the picture's proportions and holds
// all that was drawn; at the natural size where that holds it.
QImage cropFromPage(const QImage& page, QSize natural)
{
    if (page.isNull() || natural.isEmpty())
        return page;
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    const QPointF centre(img.width() / 2.0, img.height() / 2.0);
    double reachX = 0, reachY = 0; // farthest ink from the centre
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                reachX = std::max(reachX, std::abs(x + 0.5 - centre.x()));
                reachY = std::max(reachY, std::abs(y + 0.5 - centre.y()));
            }
        }
    }
    const double aspect = double(natural.width()) / natural.height();
    QSizeF box = natural;
    if (2 * reachX > box.width() + 2 || 2 * reachY > box.height() + 2) {
        const double w = std::max(2 * reachX, 2 * reachY * aspect);
        box = QSizeF(w, w / aspect);
    }
    if (box.width() > img.width() || box.height() > img.height())
        box = box.scaled(img.size(), Qt::KeepAspectRatio);
    const QRectF r(centre - QPointF(box.width() / 2, box.height() / 2), box);
    return page.copy(r.toAlignedRect() & page.rect());
}

QImage onWhite(const QImage& img)
{
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

// The part of the picture that holds what was drawn: readers frame the
// same drawing differently (its frame, its page, its extent).
QImage trimmed(const QImage& img)
{
    const QImage rgb = onWhite(img);
    QRect ink;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(line[x]) < 250) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0)
            ink |= QRect(first, y, last - first + 1, 1);
    }
    return ink.isEmpty() ? rgb : rgb.copy(ink);
}

std::optional<double> distance(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    const QSize side(kDistanceSide, kDistanceSide);
    const QImage x = trimmed(a).scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = trimmed(b).scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int j = 0; j < kDistanceSide; ++j) {
        for (int i = 0; i < kDistanceSide; ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            const double dr = (qRed(p) - qRed(q)) / 255.0, dg = (qGreen(p) - qGreen(q)) / 255.0,
                         db = (qBlue(p) - qBlue(q)) / 255.0;
            sum += dr * dr + dg * dg + db * db;
        }
    }
    return std::sqrt(sum / (3.0 * kDistanceSide * kDistanceSide));
}

QString fmt(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 3) : QStringLiteral("  -  ");
}

std::optional<double> median(QList<double> v)
{
    if (v.isEmpty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MF_SHEET_FIXTURES);
    const QString sheetPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("wmf-sheet.png");
    const int side = argc > 3 ? std::max(50, atoi(argv[3])) : 300;

    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.wmf"), QStringLiteral("*.WMF")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no metafiles in %s\n", qPrintable(folder));
        return 1;
    }
    if (!installTools()) {
        std::fprintf(stderr, "soffice and inkscape are needed (apt-get install libreoffice-draw inkscape)\n");
        return 1;
    }
    QTemporaryDir tmp;
    // A private profile, so that a running LibreOffice does not take the
    // conversions over.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + tmp.filePath(QStringLiteral("profile"));
    auto soffice = [&](const QString& input) {
        const QString out = tmp.filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".png"));
        return runTool(QStringLiteral("soffice"),
                       {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("png"),
                        QStringLiteral("--outdir"), tmp.path(), input},
                       out);
    };
    auto inkscape = [&](const QString& input) {
        const QString out = tmp.filePath(QFileInfo(input).completeBaseName() + QStringLiteral("-inkscape.png"));
        return runTool(QStringLiteral("inkscape"),
                       {QStringLiteral("--export-type=png"), QStringLiteral("--export-width=%1").arg(side),
                        QStringLiteral("--export-filename=") + out, input},
                       out);
    };

    // LibreOffice's start-up, timed on a file with nothing to draw, is taken
    // off its times per file.
    const QString blank = tmp.filePath(QStringLiteral("blank.wmf"));
    {
        QFile f(blank);
        f.open(QIODevice::WriteOnly);
        const char header[] = "\x01\x00\x09\x00\x00\x03\x0c\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00"
                              "\x03\x00\x00\x00\x00\x00";
        f.write(header, sizeof header - 1);
    }
    soffice(blank); // the first start makes the profile
    const double startup = soffice(blank).seconds;

    constexpr int kLabel = 40, kGap = 8;
    const int cell = side + kGap;
    QImage sheet(4 * cell + kGap, int(names.size()) * (cell + kLabel) + kGap, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 200));
    QPainter p(&sheet);
    QFont labelFont;
    labelFont.setPixelSize(13);
    p.setFont(labelFont);

    QList<double> oursToLo, oursToInk, oursToOrig, loToOrig, inkToOrig, oursTimes, loTimes;
    std::printf("%-44s %7s %7s %7s %7s %7s %9s %9s\n", "file", "ours-LO", "ours-Ink", "ours-Or", "LO-Or", "Ink-Or",
                "ours s", "LO s");
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names[i]);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        const QString stripped = tmp.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".wmf"));
        {
            QFile out(stripped);
            out.open(QIODevice::WriteOnly);
            out.write(withoutEmbeddedEmf(bytes));
        }

        QElapsedTimer t;
        t.start();
        RenderResult ours = WmfRenderer::render(bytes, QSize(), std::chrono::milliseconds(60000));
        const double oursSeconds = t.nsecsElapsed() / 1e9;
        const QSize natural = ours.naturalSize;
        // Drawn again at the sheet's size, as the other readers are.
        if (!ours.image.isNull())
            ours.image = WmfRenderer::render(bytes, natural.scaled(side, side, Qt::KeepAspectRatio),
                                             std::chrono::milliseconds(60000))
                             .image;
        Run lo = soffice(stripped);
        lo.image = cropFromPage(lo.image, natural);
        const Run ink = inkscape(stripped);

        // The drawing the file was written from, where there is one.
        QImage original;
        const QString base = dir.filePath(QFileInfo(path).completeBaseName());
        if (QFileInfo::exists(base + QStringLiteral(".svg")))
            original = inkscape(base + QStringLiteral(".svg")).image;
        else if (QFileInfo::exists(base + QStringLiteral(".fodg")))
            original = soffice(base + QStringLiteral(".fodg")).image;

        const auto dLo = distance(ours.image, lo.image), dInk = distance(ours.image, ink.image),
                   dOrig = distance(ours.image, original), dLoOrig = distance(lo.image, original),
                   dInkOrig = distance(ink.image, original);
        for (const auto& [d, list] :
             {std::pair{dLo, &oursToLo}, std::pair{dInk, &oursToInk}, std::pair{dOrig, &oursToOrig},
              std::pair{dLoOrig, &loToOrig}, std::pair{dInkOrig, &inkToOrig}})
            if (d)
                list->append(*d);
        const double loNet = std::max(0.0, lo.seconds - startup);
        if (!ours.image.isNull())
            oursTimes.append(oursSeconds);
        if (!lo.image.isNull())
            loTimes.append(loNet);

        const int top = kGap + i * (cell + kLabel);
        p.setPen(Qt::black);
        p.drawText(QPointF(kGap, top + 15), names[i]);
        p.drawText(QPointF(kGap, top + 32),
                   QStringLiteral("ours | LibreOffice %1 | Inkscape %2 | original %3   (ours %4 s, LO %5 s)")
                       .arg(fmt(dLo), fmt(dInk), fmt(dOrig), QString::number(oursSeconds, 'f', 2),
                            QString::number(loNet, 'f', 2)));
        const QImage cells[4] = {ours.image, lo.image, ink.image, original};
        for (int c = 0; c < 4; ++c) {
            const QRect box(kGap + c * cell, top + kLabel, side, side);
            p.fillRect(box, Qt::white);
            if (cells[c].isNull()) {
                if (c < 3)
                    p.drawText(box.adjusted(10, 10, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                               c == 0 ? QStringLiteral("error %1").arg(ours.status) : QStringLiteral("no picture"));
                continue;
            }
            const QImage fit = cells[c].scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawImage(box.topLeft() + QPoint((side - fit.width()) / 2, (side - fit.height()) / 2), fit);
        }
        std::printf("%-44s %7s %7s %7s %7s %7s %9.3f %9.3f\n", qPrintable(names[i]), qPrintable(fmt(dLo)),
                    qPrintable(fmt(dInk)), qPrintable(fmt(dOrig)), qPrintable(fmt(dLoOrig)), qPrintable(fmt(dInkOrig)),
                    oursSeconds, loNet);
        std::fflush(stdout);
    }
    p.end();
    std::printf("summary: %lld files; median distance ours-LibreOffice %s, ours-Inkscape %s\n",
                static_cast<long long>(names.size()), qPrintable(fmt(median(oursToLo))),
                qPrintable(fmt(median(oursToInk))));
    std::printf("summary: from the original drawing (%lld files): ours %s, LibreOffice %s, Inkscape %s\n",
                static_cast<long long>(oursToOrig.size()), qPrintable(fmt(median(oursToOrig))),
                qPrintable(fmt(median(loToOrig))), qPrintable(fmt(median(inkToOrig))));
    std::printf("summary: median seconds per file: ours %s, LibreOffice %s (its start-up of %.2f s taken off)\n",
                qPrintable(fmt(median(oursTimes))), qPrintable(fmt(median(loTimes))), startup);
    if (!sheet.save(sheetPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    std::printf("sheet: %s\n", qPrintable(QFileInfo(sheetPath).absoluteFilePath()));
    return 0;
}
