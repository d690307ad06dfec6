// Zoom steps on a 6000x4000 photograph in the full-size viewer, timed from
// outside on a real X server: a second process (this program with --probe)
// sends each key through the server with xdotool and reads the screen back
// from the server until the picture's pixels have changed (the first
// change) and until they rest (the smooth view in place). The same probe
// times feh zooming the same file in a window of the same size, as the peer.
// Also: the longest the viewer's event loop was held meanwhile, and the load.
// "busy": a spinning process on every core meanwhile; "autofit": from Auto Fit's
// fitted view instead of the picture's own size. Needs QT_QPA_PLATFORM=xcb
// (e.g. under tests/e2e/run-under-xvfb.sh), xdotool and feh (bench/setup-bench).
#include "BenchWindow.h"
#include "BusyMachine.h"
#include "WaitListed.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "core/MemorySettingsStore.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QSize kSize(6000, 4000);

// Soft shapes over fine grain, which scales (and encodes) as a photograph does.
bool makePhoto(const QString& path)
{
    if (QFile::exists(path))
        return true;
    QImage img(kSize, QImage::Format_RGB32);
    img.fill(QColor(90, 120, 160));
    QPainter p(&img);
    QRandomGenerator rng(7);
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 900; ++k) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(255), rng.bounded(255), 150));
        p.drawEllipse(rng.bounded(kSize.width()), rng.bounded(kSize.height()), rng.bounded(900), rng.bounded(900));
    }
    p.end();
    for (int y = 0; y < kSize.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kSize.width(); ++x) {
            const int n = rng.bounded(17) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter w(path, "jpeg");
    w.setQuality(90);
    return w.write(img);
}

QString loadNow()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// ---- The probe: keys in, pixels out, in a process of its own ------------------

// Two strips across the area, as the X server's screen shows them.
QImage strips(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage h = screen->grabWindow(0, area.left(), area.center().y() - 40, area.width(), 2).toImage();
    const QImage v = screen->grabWindow(0, area.center().x() - 60, area.top(), 2, area.height()).toImage();
    QImage both(std::max(h.width(), v.width()), h.height() + v.height(), QImage::Format_RGB32);
    both.fill(0);
    QPainter p(&both);
    p.drawImage(0, 0, h);
    p.drawImage(0, h.height(), v.transformed(QTransform().rotate(90)));
    return both;
}

// For each key: milliseconds from sending it until the pixels first changed,
// and until they rested (the last change before 400 ms without one).
int probe(const QStringList& args)
{
    // window x y w h keys...
    const QString window = args.value(0);
    const QRect area(args.value(1).toInt(), args.value(2).toInt(), args.value(3).toInt(), args.value(4).toInt());
    // What starting xdotool costs by itself (it connects to the server and sends nothing).
    std::vector<double> alone;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
        alone.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(alone.begin(), alone.end());
    std::printf("xdotool %.2f %.2f\n", alone[alone.size() / 2], alone[alone.size() / 2]);
    for (const QString& key : args.mid(5)) {
        const QImage before = strips(area);
        // Watched from the moment xdotool starts (it sends the press, waits,
        // sends the release and exits: the screen may change meanwhile).
        QElapsedTimer t;
        t.start();
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window, key});
        double first = -1;
        double last = -1;
        QImage seen = before;
        while (t.elapsed() < 20000) {
            const QImage now = strips(area);
            const double ms = t.nsecsElapsed() / 1e6;
            if (now != seen) {
                if (first < 0)
                    first = ms;
                last = ms;
                seen = now;
            } else if (first >= 0 && ms - last > 400) {
                break;
            }
        }
        xdotool.waitForFinished();
        std::printf("%s %.2f %.2f\n", qPrintable(key), first, last);
        std::fflush(stdout);
    }
    return 0;
}

struct Steps {
    std::vector<double> first;
    std::vector<double> rested;
    double xdotoolMs = 0;
};

// Runs the probe while this process's event loop runs; the longest single
// call of the loop is the longest the window could not answer.
Steps runProbe(const QString& self, const QString& window, const QRect& area, const QStringList& keys,
               double* longestBlockMs)
{
    QProcess p;
    QStringList args{QStringLiteral("--probe"), window};
    for (const int v : {area.x(), area.y(), area.width(), area.height()})
        args << QString::number(v);
    p.start(self, args + keys);
    p.waitForStarted();
    QTimer beat;
    beat.start(1);
    while (p.state() != QProcess::NotRunning) {
        QElapsedTimer t;
        t.start();
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (longestBlockMs)
            *longestBlockMs = std::max(*longestBlockMs, t.nsecsElapsed() / 1e6);
    }
    Steps s;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3 && f[0] == "xdotool") {
            s.xdotoolMs = f[1].toDouble();
        } else if (f.size() == 3) {
            s.first.push_back(f[1].toDouble());
            s.rested.push_back(f[2].toDouble());
        }
    }
    return s;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double longest(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

void report(const char* what, const Steps& s)
{
    std::printf("  %-34s first pixels %7.1f ms median %7.1f ms longest; at rest %7.1f ms median %7.1f ms longest "
                "(%zu steps)\n",
                what, median(s.first), longest(s.first), median(s.rested), longest(s.rested), s.first.size());
    std::printf("  %-34s xdotool alone %.1f ms: first pixels %.1f ms median after the key was sent\n", "", s.xdotoolMs,
                median(s.first) - s.xdotoolMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--probe") {
        QGuiApplication app(argc, argv);
        return probe(app.arguments().mid(2));
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fprintf(stderr, "needs an X server (QT_QPA_PLATFORM=xcb) and xdotool: bench/setup-bench\n");
        return 1;
    }
    QImageReader::setAllocationLimit(0);
    mf::AppPaths::setProgramDirForTesting(home.path());
    const QString folder = QStringLiteral("/tmp/mf-zoom-bench");
    const QString photo = folder + QStringLiteral("/photo.jpg");
    if (!makePhoto(photo)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(photo));
        return 1;
    }

    QuietMessages messages;
    mf::QtDesktop desktop;
    mf::MemorySettingsStore settings;
    const bool autoFit = app.arguments().contains(QStringLiteral("autofit"));
    settings.setAutoFit(autoFit);
    mf::BrowseFolderPicker picker(desktop);
    const mf::Decoder decoder;
    mf::frmMain main(messages, desktop, settings, picker, decoder);
    main.setEndsProgramOnClose(false);
    main.Form_Load();
    waitListed(main);
    main.Form_Resize();
    main.show();
    main.findChild<mf::LTDirTree*>(QStringLiteral("LTDirTree"))->setPath(folder + QLatin1Char('/'));
    waitListed(main);
    main.setCurrentRow(0, true);
    main.PreviewFile();
    while (main.findChild<mf::PreviewPane*>(QStringLiteral("imgImage"))->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    main.findChild<QToolButton*>(QStringLiteral("cmdView"))->click();
    auto* viewer = main.findChild<mf::frmDisplay*>(QStringLiteral("frmDisplay"));
    if (!viewer)
        return 1;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QRect area(viewer->viewingArea()->mapToGlobal(QPoint()), viewer->viewingArea()->size());

    std::unique_ptr<BusyMachine> busy;
    if (app.arguments().contains(QStringLiteral("busy")))
        busy = std::make_unique<BusyMachine>(QThread::idealThreadCount());
    // From the layout's own size (1:1) out to 1:6, in to 8:1 (sharp), out again.
    QStringList keys;
    for (int i = 0; i < 5; ++i)
        keys << QStringLiteral("minus");
    for (int i = 0; i < 11; ++i)
        keys << QStringLiteral("plus");
    for (int i = 0; i < 3; ++i)
        keys << QStringLiteral("minus");
    const QString loadBefore = loadNow();
    std::printf("Zoom steps on a %dx%d JPEG from %s, a viewing area of %dx%d, %d cores, %s; load before %s\n",
                kSize.width(), kSize.height(), autoFit ? "Auto Fit's fit" : "its own size", area.width(), area.height(),
                QThread::idealThreadCount(), busy ? "a spinning process on every core" : "no load of our own",
                qPrintable(loadBefore));
    std::printf(" from xdotool's start until the X server's screen changed:\n");
    const QString self = QCoreApplication::applicationFilePath();
    double block = 0;
    const Steps ours = runProbe(self, QString::number(viewer->winId()), area, keys, &block);
    report("this viewer", ours);
    std::printf("  %-34s %7.1f ms\n", "longest event-loop call meanwhile", block);
    std::fflush(stdout);
    viewer->close();

    if (!QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty()) {
        QProcess feh;
        feh.start(QStringLiteral("feh"),
                  {QStringLiteral("--geometry"),
                   QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                   QStringLiteral("--zoom"), QStringLiteral("100"), photo});
        feh.waitForStarted();
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                 QStringLiteral("--pid"), QString::number(feh.processId())});
        search.waitForFinished(20000);
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
        settle.restart();
        while (settle.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QStringList fehKeys;
        for (const QString& k : keys)
            fehKeys << (k == QLatin1String("plus") ? QStringLiteral("KP_Add") : QStringLiteral("KP_Subtract"));
        report("feh (peer), same file and window", runProbe(self, window, area, fehKeys, nullptr));
        feh.kill();
        feh.waitForFinished();
    } else {
        std::printf("  feh is not installed (bench/setup-bench): no peer\n");
    }
    std::printf(" load after %s\n", qPrintable(loadNow()));
    return 0;
}
