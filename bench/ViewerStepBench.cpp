// Stepping the full-size viewer through a folder of 6000x4000 JPEGs, each
// step decoded (or taken from the neighbours decoded ahead), laid out and
// painted, against a plain QImageReader full decode of the same files in the
// same order; at the picture's own size and fitted to the screen; the longest
// the event loop was held; the peak and current memory. On a real X server
// (QT_QPA_PLATFORM=xcb, e.g. under Xvfb, with xdotool installed) a step is a
// key sent through the server and timed from its arrival until the picture's
// pixels have changed on the server's screen (read back from it); offscreen
// it is a click timed until painted. "busy": a spinning process on every
// core meanwhile. "1920": 1920x1080 photographs instead. "in-process": the
// pictures decoded in this process, as before the decode service, to compare.
#include "BenchWindow.h"
#include "BusyMachine.h"
#include "WaitListed.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "core/MemorySettingsStore.h"
#include "decoder/service/DecodeService.h"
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
#include <QImage>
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
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kFiles = 8;
constexpr int kSteps = 40;
QSize kSize(6000, 4000);

bool makeCorpus(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("%1/pic%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        if (QFile::exists(path))
            continue;
        QImage img(kSize, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 40 % 360, 120, 200));
        QPainter p(&img);
        if (kSize.width() > 2000) {
            for (int y = 0; y < kSize.height(); y += 3) {
                p.setPen(QColor::fromHsv((y * 7 + i * 31) % 360, 200, 220));
                p.drawLine(0, y, kSize.width(), kSize.height() - y);
            }
        } else {
            // Soft shapes over fine grain, which encodes as a photograph does.
            QRandomGenerator rng(quint32(i) + 1);
            p.setPen(Qt::NoPen);
            for (int k = 0; k < 600; ++k) {
                p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(255), rng.bounded(255), 160));
                p.drawEllipse(rng.bounded(kSize.width()), rng.bounded(kSize.height()), rng.bounded(400),
                              rng.bounded(400));
            }
            for (int y = 0; y < kSize.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < kSize.width(); ++x) {
                    const int n = rng.bounded(17) - 8;
                    const QRgb c = line[x];
                    line[x] =
                        qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
                }
            }
        }
        p.end();
        QImageWriter w(path, "jpeg");
        w.setQuality(90);
        if (!w.write(img))
            return false;
    }
    return true;
}

// Notes when a key press reaches the program.
class KeyClock : public QObject {
public:
    QElapsedTimer pressed;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && !pressed.isValid())
            pressed.start();
        return false;
    }
};

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

double currentRssMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(0);
    mf::AppPaths::setProgramDirForTesting(home.path());

    if (app.arguments().contains(QStringLiteral("1920")))
        kSize = QSize(1920, 1080);
    mf::DecodeService::setInProcessForBenchmarks(app.arguments().contains(QStringLiteral("in-process")));
    const QString folder =
        kSize.width() > 2000 ? QStringLiteral("/tmp/mf-viewer-bench") : QStringLiteral("/tmp/mf-viewer-bench-1920");
    if (!makeCorpus(folder)) {
        std::fprintf(stderr, "could not write the corpus\n");
        return 1;
    }

    QuietMessages messages;
    mf::QtDesktop desktop;
    mf::MemorySettingsStore settings;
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
    if (main.files().ListCount() != kFiles) {
        std::fprintf(stderr, "listed %d files\n", main.files().ListCount());
        return 1;
    }
    main.setCurrentRow(0, true);
    main.PreviewFile();
    while (main.findChild<mf::PreviewPane*>(QStringLiteral("imgImage"))->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    main.findChild<QToolButton*>(QStringLiteral("cmdView"))->click();
    auto* viewer = main.findChild<mf::frmDisplay*>(QStringLiteral("frmDisplay"));
    if (!viewer)
        return 1;
    QApplication::processEvents();
    QToolButton* next = viewer->findChild<QToolButton*>(QStringLiteral("cmdNext"));
    QToolButton* back = viewer->findChild<QToolButton*>(QStringLiteral("cmdBack"));

    const bool xServer = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const bool keys = xServer && !xdotool.isEmpty();
    std::unique_ptr<BusyMachine> load;
    if (app.arguments().contains(QStringLiteral("busy")))
        load = std::make_unique<BusyMachine>(QThread::idealThreadCount());
    KeyClock keyClock;
    app.installEventFilter(&keyClock);

    // A few pixels at the picture's centre as the X server shows them.
    auto screenPixels = [&] {
        const QPoint c = viewer->Picture2->mapToGlobal(viewer->Picture2->rect().center());
        const QRect visible = viewer->rect().translated(viewer->mapToGlobal(QPoint()));
        const QPoint at = visible.contains(c) ? c : visible.center();
        return viewer->screen()->grabWindow(0, at.x() - 2, at.y() - 2, 4, 4).toImage();
    };

    // Forward to the last file, back to the first, and so on; each step timed
    // from the key's arrival (or the click) until the new picture is on the
    // screen. With prefetch the viewer is left to decode the neighbours
    // between two steps (a person looks at each picture); without, nothing is
    // decoded ahead. The longest single call the event loop made is the
    // longest the window could not answer; a timer firing every millisecond
    // keeps waiting for an event from counting as such a call.
    QList<int> order;
    double longestBlockMs = 0;
    auto timed = [&](const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        f();
        longestBlockMs = std::max(longestBlockMs, t.nsecsElapsed() / 1e6);
    };
    auto runSteps = [&](bool prefetch) {
        viewer->prefetch().setDecodeFunction(
            prefetch ? mf::PictureLoader::DecodeFunction()
                     : [](const QString&, const QSize&) { return mf::DecodeResult(mf::Failure{}); });
        viewer->prefetch().want({});
        if (prefetch) {
            // Neighbours wanted again, under the layout in force now.
            (viewer->CurrentIndex() + 1 < kFiles ? next : back)->click();
            while (viewer->isLoading())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QTimer beat;
        beat.start(1);
        bool forward = true;
        std::vector<double> ms;
        for (int step = 0; step < kSteps; ++step) {
            if (forward && !next->isEnabled())
                forward = false;
            if (!forward && viewer->CurrentIndex() == 0)
                forward = true;
            if (prefetch)
                while (!viewer->prefetch().isIdle())
                    timed([] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); });
            QApplication::processEvents();
            const int from = viewer->CurrentIndex();
            if (keys) {
                const QImage before = screenPixels();
                keyClock.pressed.invalidate();
                QProcess::execute(xdotool,
                                  {QStringLiteral("key"), QStringLiteral("--window"), QString::number(viewer->winId()),
                                   forward ? QStringLiteral("Right") : QStringLiteral("Left")});
                QElapsedTimer guard;
                guard.start();
                while ((!keyClock.pressed.isValid() || viewer->CurrentIndex() == from || viewer->isLoading() ||
                        screenPixels() == before) &&
                       guard.elapsed() < 20000)
                    timed([] { QApplication::processEvents(QEventLoop::AllEvents, 1); });
                ms.push_back(keyClock.pressed.isValid() ? keyClock.pressed.nsecsElapsed() / 1e6 : 20000);
            } else {
                QElapsedTimer t;
                t.start();
                timed([&] { (forward ? next : back)->click(); });
                while (viewer->isLoading())
                    timed([] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); });
                timed([] { QApplication::processEvents(); }); // the picture is painted
                ms.push_back(t.nsecsElapsed() / 1e6);
            }
            order << viewer->CurrentIndex();
        }
        std::sort(ms.begin(), ms.end());
        return std::make_pair(ms[ms.size() / 2], ms.back());
    };

    std::printf("Viewer stepping, %d JPEGs of %dx%d, %d steps each way (Next and Back), decoded %s, %s, %s\n", kFiles,
                kSize.width(), kSize.height(), kSteps,
                app.arguments().contains(QStringLiteral("in-process")) ? "in this process" : "by the service",
                keys ? "on an X server: key arrival to pixels changed on its screen" : "offscreen: click to painted",
                load ? "a spinning process on every core" : "no load of our own");
    for (const bool fitted : {false, true}) {
        if (fitted != viewer->mnuPicturePopUp_AutoFit->isChecked())
            viewer->mnuPicturePopUp_AutoFit->trigger();
        order.clear();
        longestBlockMs = 0;
        const auto [withoutMs, withoutMax] = runSteps(false);
        const double withoutBlockMs = longestBlockMs;
        longestBlockMs = 0;
        const auto [withMs, withMax] = runSteps(true);
        const double withBlockMs = longestBlockMs;

        double peerNs = 0;
        for (int index : order) {
            QElapsedTimer t;
            t.start();
            const QImage img = QImageReader(folder + QLatin1Char('/') + main.files().List(index)).read();
            peerNs += t.nsecsElapsed();
            if (img.isNull())
                return 1;
        }
        const double peerMs = peerNs / order.size() / 1e6;
        std::printf(" %s (the picture control %dx%d):\n", fitted ? "Auto Fit, fitted to the screen" : "own size",
                    viewer->Picture2->width(), viewer->Picture2->height());
        std::printf("  QImageReader full decode (peer)        %8.1f ms per file\n", peerMs);
        std::printf("  step, nothing decoded ahead            %8.1f ms median, %6.1f ms longest  %5.2fx the peer\n",
                    withoutMs, withoutMax, withoutMs / peerMs);
        std::printf("  step onto a neighbour decoded ahead    %8.1f ms median, %6.1f ms longest  %5.2fx the peer\n",
                    withMs, withMax, withMs / peerMs);
        std::printf("  longest event-loop call while stepping %8.1f ms (nothing ahead), %.1f ms (ahead)\n",
                    withoutBlockMs, withBlockMs);
        std::fflush(stdout);
    }
    std::printf("  resident memory after the steps        %8.1f MB\n", currentRssMb());
    std::printf("  peak resident memory                   %8.1f MB\n", peakRssMb());
    return 0;
}
