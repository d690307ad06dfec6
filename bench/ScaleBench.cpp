// Thumbnail builds from 1,000 to 100,000 files through the real main window
// (offscreen), each beside a bare pool of QImageReader::setScaledSize decodes
// with the same thread count; the same with every core held busy by spinning
// threads of our own; the parallel peers (vipsthumbnail, ImageMagick's
// mogrify and gdk-pixbuf-thumbnailer, one process per core over slices); the
// first visit against the second with the thumbnail cache for 6000x4000
// photos; and the longest gap between two turns of the event loop during a
// build. The corpus (small JPEGs hard-linked many times) is made in /tmp on
// the first run and reused after; bench/setup-bench installs the peers.
#include "LinkedCorpus.h"
#include "browser/LTDirTree.h"
#include "common/MainWindowFixture.h"
#include "core/Settings.h"
#include "decoder/Decoder.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include <QTreeView>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace mf;

namespace {

constexpr int kSide = 25;
const int kCounts[] = {1000, 10000, 30000, 100000};
constexpr int kPhotos = 24;

QString corpusRoot()
{
    return QDir::tempPath() + QStringLiteral("/mf-scalebench-") + QString::number(getuid());
}

// A picture with smooth colour and grain, so it decodes like a photograph.
QImage photoLike(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv(seed * 71 % 360, 120, 90));
    p.fillRect(img.rect(), g);
    p.end();
    quint32 s = quint32(seed) * 2654435761u;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int((s >> 24) & 31) - 16;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

bool writeJpeg(const QString& path, const QImage& img)
{
    QImageWriter w(path, "jpeg");
    w.setQuality(88);
    return w.write(img);
}

bool makeCorpus()
{
    const QString root = corpusRoot();
    QDir().mkpath(root + QStringLiteral("/variants"));
    QStringList small, large;
    for (int v = 0; v < 8; ++v) {
        const QString path = root + QStringLiteral("/variants/small%1.jpg").arg(v);
        if (!QFile::exists(path) && !writeJpeg(path, photoLike(QSize(160, 120), v)))
            return false;
        small << path;
    }
    for (int v = 0; v < 2; ++v) {
        const QString path = root + QStringLiteral("/variants/large%1.jpg").arg(v);
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "writing %s ...\n", qPrintable(path));
            if (!writeJpeg(path, photoLike(QSize(6000, 4000), v + 20)))
                return false;
        }
        large << path;
    }
    for (int n : kCounts)
        if (!linkCorpus(root + QStringLiteral("/n%1").arg(n), small, n))
            return false;
    return linkCorpus(root + QStringLiteral("/photos"), large, kPhotos);
}

QStringList filesOf(const QString& dir)
{
    QStringList out;
    for (const QString& n : QDir(dir).entryList(QDir::Files, QDir::Name))
        out << dir + QLatin1Char('/') + n;
    return out;
}

// The longest time between two turns of the event loop while it runs (a
// timer due every millisecond notes each turn it gets).
class GapMeter {
public:
    GapMeter()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = qMax(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stopMs()
    {
        timer_.stop();
        return longest_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

struct Bench : test::MainWindowFixture {
    Bench() { open(); }

    // One complete build into the given cache (empty: none); seconds, or a
    // negative number when it did not finish as it should.
    double build(const QString& dir, const QString& cacheRoot, double* gapMs = nullptr)
    {
        settings.storeText(QStringLiteral("ThumbHeight"), QString::number(kSide));
        settings.storeText(QStringLiteral("ThumbWidth"), QString::number(kSide));
        w->dirTree->setPath(dir);
        msgs.clear();
        w->thumbnails().setCacheRoot(cacheRoot);
        QEventLoop loop;
        QObject::connect(&w->thumbnails(), &ThumbnailBuilder::finished, &loop, &QEventLoop::quit);
        // The gap is measured from the first file applied: before it the
        // folder is listed afresh, which is not decoding.
        GapMeter gaps;
        const QMetaObject::Connection first =
            QObject::connect(&w->thumbnails(), &ThumbnailBuilder::fileApplied, [&gaps](int k) {
                if (k == 1)
                    gaps.start();
            });
        QElapsedTimer t;
        t.start();
        w->thumbnails().AddThumbnailsCommand();
        if (w->thumbnails().isRunning())
            loop.exec();
        const double s = t.nsecsElapsed() / 1e9;
        const double gap = gaps.stopMs();
        QObject::disconnect(first);
        if (gapMs)
            *gapMs = gap;
        const bool complete = msgs.shown.isEmpty() && msgs.beeps == 1 &&
                              w->fileModel().rowCount() == w->files().ListCount() &&
                              w->imageList().count() == w->files().ListCount();
        return complete ? s : -1;
    }
};

// Seconds for `threads` threads to make a thumbnail of every file with
// `make`, or negative when one came out null.
double timedPool(const QStringList& files, int threads, const std::function<QImage(const QString&)>& make)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::vector<QImage> out(files.size());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files.size(); ++i)
        pool.start([&, i] { out[i] = make(files[i]); });
    pool.waitForDone();
    const double s = t.nsecsElapsed() / 1e9;
    return std::any_of(out.begin(), out.end(), [](const QImage& img) { return img.isNull(); }) ? -1 : s;
}

// The peer: QImageReader decoding straight to the size.
double barePool(const QStringList& files, int threads)
{
    return timedPool(files, threads, [](const QString& path) {
        QImageReader r(path);
        r.setScaledSize(QSize(kSide, kSide));
        return r.read();
    });
}

// The program's own decoder on a bare pool: what a build costs without the window.
double decoderPool(const QStringList& files, int threads)
{
    return timedPool(files, threads, [](const QString& path) {
        const DecodeResult r = DecodeFit(path, QSize(kSide, kSide));
        return isError(r) ? QImage() : pictureOf(r).rendered(QSize(kSide, kSide));
    });
}

// Every core spinning while it lives.
class BusyMachine {
public:
    explicit BusyMachine(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile quint64 x = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyMachine()
    {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Runs `procs` processes at once over the files: `argsFor` gives one
// process's arguments for a slice (or for one file when `perFile`). Seconds,
// or negative when a peer is missing or failed.
double parallelPeer(const QString& exe, const QStringList& files, int procs, bool perFile,
                    const std::function<QStringList(const QStringList&, const QString& out, int n)>& argsFor)
{
    if (exe.isEmpty() || !QFile::exists(exe))
        return -1;
    QTemporaryDir out;
    QList<QStringList> jobs;
    if (perFile) {
        for (const QString& f : files)
            jobs << QStringList{f};
    } else {
        const int per = (int(files.size()) + procs - 1) / procs;
        for (int p = 0; p * per < files.size(); ++p)
            jobs << files.mid(p * per, per);
    }
    QElapsedTimer t;
    t.start();
    QList<QProcess*> running;
    int next = 0;
    bool ok = true;
    while (next < jobs.size() || !running.isEmpty()) {
        while (running.size() < procs && next < jobs.size()) {
            auto* p = new QProcess;
            p->start(exe, argsFor(jobs[next], out.path(), next));
            ++next;
            running << p;
        }
        QProcess* first = running.takeFirst();
        ok = first->waitForFinished(600000) && first->exitStatus() == QProcess::NormalExit && first->exitCode() == 0 &&
             ok;
        delete first;
    }
    const double s = t.nsecsElapsed() / 1e9;
    return ok ? s : -1;
}

QString secs(double s)
{
    return s < 0 ? QStringLiteral("   failed") : QString::asprintf("%8.2fs", s);
}

QString ratio(double peer, double ours)
{
    return peer > 0 && ours > 0 ? QString::asprintf("%6.2fx", peer / ours) : QStringLiteral("    n/a");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(0);
    if (!makeCorpus()) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    const QString root = corpusRoot();
    Bench bench;
    const int threads = bench.w->thumbnails().threadCount();
    // --build N [cache]: one build of N files only (for a profiler).
    if (app.arguments().size() >= 3 && app.arguments()[1] == QLatin1String("--build")) {
        QTemporaryDir cache;
        double gap = 0;
        QElapsedTimer since;
        QList<double> marks;
        QObject::connect(&bench.w->thumbnails(), &ThumbnailBuilder::fileApplied, [&](int k) {
            if (k == 1)
                since.start();
            if (k % 5000 == 0)
                marks << since.nsecsElapsed() / 1e9;
        });
        QObject::connect(&bench.w->thumbnails(), &ThumbnailBuilder::finished, [&] {
            std::printf("from the first file, every 5000 files:");
            for (double m : marks)
                std::printf(" %.2f", m);
            std::printf("\n");
        });
        const double s = bench.build(root + QStringLiteral("/n") + app.arguments()[2],
                                     app.arguments().size() > 3 ? cache.path() : QString(), &gap);
        std::printf("build %s: %.2fs, longest gap %.1fms\n", qPrintable(app.arguments()[2]), s, gap);
        const QStringList files = filesOf(root + QStringLiteral("/n") + app.arguments()[2]);
        std::printf("bare pool %.2fs, our decoder on a bare pool %.2fs\n", barePool(files, threads),
                    decoderPool(files, threads));
        QElapsedTimer lt;
        lt.start();
        bench.w->findChild<QTreeView*>(QStringLiteral("lvFiles"))->doItemsLayout();
        std::printf("one layout of the list: %.1fms\n", lt.nsecsElapsed() / 1e6);
        return s < 0 ? 1 : 0;
    }
    const int cores = QThread::idealThreadCount();
    std::printf("Thumbnail builds of %dx%d from 160x120 JPEGs; %d worker threads; corpus %s\n", kSide, kSide, threads,
                qPrintable(root));
    std::printf("ratio = bare pool time / build time (1.00x: as fast as the bare pool)\n\n");

    std::printf("%-8s %6s | %9s %9s %9s | %9s %8s | %9s %8s\n", "machine", "files", "bare pool", "no cache",
                "1st visit", "no cache", "1st vis.", "gap no $", "gap 1st");
    for (const bool busy : {false, true}) {
        for (int n : kCounts) {
            if (busy && n > 10000)
                continue; // the busy rows stay short
            const QString dir = root + QStringLiteral("/n%1").arg(n);
            const QStringList files = filesOf(dir);
            std::unique_ptr<BusyMachine> load;
            if (busy)
                load = std::make_unique<BusyMachine>(cores);
            double gapOff = 0, gapOn = 0;
            const double tp = barePool(files, threads);
            const double tOff = bench.build(dir, QString(), &gapOff);
            QTemporaryDir cache;
            const double tOn = bench.build(dir, cache.path(), &gapOn);
            std::printf("%-8s %6d | %s %s %s | %s  %s | %7.1fms %6.1fms\n", busy ? "busy" : "quiet", n,
                        qPrintable(secs(tp)), qPrintable(secs(tOff)), qPrintable(secs(tOn)),
                        qPrintable(ratio(tp, tOff)), qPrintable(ratio(tp, tOn)), gapOff, gapOn);
            std::fflush(stdout);
        }
    }

    // The peers in parallel, one process per core.
    std::printf("\nPeers in parallel (%d processes) on the same files, beside the build without a cache\n", cores);
    std::printf("%-28s %6s | %9s | %9s | %s\n", "peer", "files", "peer", "build", "peer/build");
    for (int n : {1000, 10000}) {
        const QString dir = root + QStringLiteral("/n%1").arg(n);
        const QStringList files = filesOf(dir);
        const double tb = bench.build(dir, QString());
        struct Peer {
            const char* name;
            QString exe;
            bool perFile;
            std::function<QStringList(const QStringList&, const QString&, int)> args;
            int maxFiles;
        };
        const QString size = QStringLiteral("%1x%1").arg(kSide);
        const QList<Peer> peers{
            {"vipsthumbnail", QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")), false,
             [&](const QStringList& slice, const QString& out, int) {
                 return slice + QStringList{QStringLiteral("--size"), size + QLatin1Char('!'), QStringLiteral("-o"),
                                            out + QStringLiteral("/%s.png")};
             },
             100000},
            {"ImageMagick mogrify", QStringLiteral("/usr/bin/mogrify"), false,
             [&](const QStringList& slice, const QString& out, int) {
                 return QStringList{QStringLiteral("-path"),      out,
                                    QStringLiteral("-format"),    QStringLiteral("png"),
                                    QStringLiteral("-thumbnail"), size + QLatin1Char('!')} +
                        slice;
             },
             100000},
            {"gdk-pixbuf-thumbnailer", QStringLiteral("/usr/bin/gdk-pixbuf-thumbnailer"), true,
             [&](const QStringList& one, const QString& out, int i) {
                 return QStringList{QStringLiteral("-s"), QString::number(kSide), one[0],
                                    out + QStringLiteral("/%1.png").arg(i)};
             },
             1000},
        };
        for (const Peer& p : peers) {
            if (n > p.maxFiles)
                continue;
            const double tp = parallelPeer(p.exe, files, cores, p.perFile, p.args);
            std::printf("%-28s %6d | %s | %s | %s\n", p.name, n, qPrintable(secs(tp)), qPrintable(secs(tb)),
                        qPrintable(ratio(tp, tb)));
            std::fflush(stdout);
        }
    }

    // The cache: a first visit decodes 6000x4000 photos, a second reads PNGs.
    {
        const QString dir = root + QStringLiteral("/photos");
        const QStringList files = filesOf(dir);
        QTemporaryDir cache;
        const double tp = barePool(files, threads);
        const double first = bench.build(dir, cache.path());
        const double second = bench.build(dir, cache.path());
        std::printf("\nCache, %d JPEGs of 6000x4000: bare pool %s, first visit %s, second visit %s; first/second %s\n",
                    int(files.size()), qPrintable(secs(tp)), qPrintable(secs(first)), qPrintable(secs(second)),
                    qPrintable(ratio(first, second)));
    }
    return 0;
}
