// Stepping the full-size viewer with Next through a folder of large JPEGs, each
// step decoded, laid out and painted, against a plain QImageReader full decode
// of the same files in the same order, with the neighbours decoded ahead and
// without; the longest the event loop was held; the peak and current memory.
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "core/MemorySettingsStore.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"
#include "viewer/frmDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kFiles = 8;
constexpr int kSteps = 40;
const QSize kSize(6000, 4000);

// Every message is answered at once; none is expected.
class QuietMessages : public mf::Messages {
public:
    mf::MsgAnswer show(QWidget*, const QString& text, const QString&, mf::MsgIcon, mf::MsgButtons,
                       mf::MsgAnswer answer) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return answer;
    }
    bool askText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    void beep() override {}
};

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
        for (int y = 0; y < kSize.height(); y += 3) {
            p.setPen(QColor::fromHsv((y * 7 + i * 31) % 360, 200, 220));
            p.drawLine(0, y, kSize.width(), kSize.height() - y);
        }
        p.end();
        QImageWriter w(path, "jpeg");
        w.setQuality(90);
        if (!w.write(img))
            return false;
    }
    return true;
}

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

    const QString folder = QStringLiteral("/tmp/mf-viewer-bench");
    if (!makeCorpus(folder)) {
        std::fprintf(stderr, "could not write the corpus\n");
        return 1;
    }

    QuietMessages messages;
    mf::QtDesktop desktop;
    mf::MemorySettingsStore settings;
    mf::BrowseFolderPicker picker(desktop);
    mf::frmMain main(messages, desktop, settings, picker);
    main.setEndsProgramOnClose(false);
    main.Form_Load();
    main.Form_Resize();
    main.show();
    main.dirTree->setPath(folder + QLatin1Char('/'));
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

    // Forward with Next to the last file, back with Back to the first, and so
    // on; each step timed from the press until its picture is shown and
    // painted. With prefetch the viewer is left to decode the neighbours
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
        if (!prefetch)
            viewer->prefetch().want({});
        QTimer beat;
        beat.start(1);
        bool forward = true;
        double ns = 0;
        for (int step = 0; step < kSteps; ++step) {
            if (forward && !next->isEnabled())
                forward = false;
            if (!forward && viewer->CurrentIndex() == 0)
                forward = true;
            if (prefetch)
                while (!viewer->prefetch().isIdle())
                    timed([] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); });
            QElapsedTimer t;
            t.start();
            timed([&] { (forward ? next : back)->click(); });
            while (viewer->isLoading())
                timed([] { QApplication::processEvents(QEventLoop::WaitForMoreEvents); });
            timed([] { QApplication::processEvents(); }); // the picture is painted
            ns += t.nsecsElapsed();
            order << viewer->CurrentIndex();
        }
        return ns / kSteps / 1e6;
    };
    const double withoutMs = runSteps(false);
    const double withoutBlockMs = longestBlockMs;
    longestBlockMs = 0;
    const double withMs = runSteps(true);
    const double withBlockMs = longestBlockMs;
    const double rssAfterSteps = currentRssMb();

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
    std::printf("Viewer stepping, %d JPEGs of %dx%d, %d steps each way (Next and Back)\n", kFiles, kSize.width(),
                kSize.height(), kSteps);
    std::printf("  QImageReader full decode (peer)        %8.1f ms per file\n", peerMs);
    std::printf("  step, nothing decoded ahead            %8.1f ms per step  %5.2fx the peer\n", withoutMs,
                withoutMs / peerMs);
    std::printf("  step onto a neighbour decoded ahead    %8.1f ms per step  %5.2fx the peer\n", withMs,
                withMs / peerMs);
    std::printf("  longest event-loop call while stepping %8.1f ms (nothing ahead), %.1f ms (ahead)\n", withoutBlockMs,
                withBlockMs);
    std::printf("  resident memory after the steps        %8.1f MB\n", rssAfterSteps);
    std::printf("  peak resident memory                   %8.1f MB\n", peakRssMb());
    return 0;
}
