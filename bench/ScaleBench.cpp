// Thumbnail builds from 1,000 to 100,000 files through the real main window
// (offscreen), each beside a bare pool of QImageReader::setScaledSize decodes
// with the same thread count (and, for a first visit to the thumbnail cache,
// the same pool writing a PNG for every file); the same with a spinning
// process on every core; the parallel peers (vipsthumbnail, ImageMagick's
// mogrify and gdk-pixbuf-thumbnailer, one process per core over slices); the
// first visit against the second for 6000x4000 photos; the event loop's
// longest and 99th-percentile wait during a build. The corpus (1920x1080
// photo-like JPEGs: 2,000 distinct files, hard links to them in the larger
// folders) is made in /tmp on the first run and reused after;
// bench/setup-bench installs the peers, bench/stall-probe watches a build's
// main thread from outside.
#include "BenchWindow.h"
#include "BusyMachine.h"
#include "LinkedCorpus.h"
#include "browser/LTDirTree.h"
#include "common/CameraJpeg.h"
#include "common/MainWindowFixture.h"
#include "core/Settings.h"
#include "core/ThreadPriority.h"
#include "decoder/local/DecodeResult.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include <QTreeView>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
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

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace mf;

namespace {

int gSide = 25;
const int kCounts[] = {1000, 2000, 3000, 10000, 30000, 100000};
// Distinct photographs; larger folders hard-link to them again.
constexpr int kDistinct = 2000;
const QSize kPhotoSize(1920, 1080);
constexpr int kPhotos = 24;

QString corpusRoot()
{
    return QDir::tempPath() + QStringLiteral("/mf-scalebench-") + QString::number(getuid());
}

// A picture with smooth colour, a few shapes and grain, so it decodes like a
// photograph (about the same bytes per pixel as a camera's JPEG).
QImage photoLike(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv(seed * 71 % 360, 120, 90));
    p.fillRect(img.rect(), g);
    quint32 s = quint32(seed + 1) * 2654435761u;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(int(next() % 360), int(next() % 200) + 40, int(next() % 200) + 40, 160));
        const int w = int(next() % (size.width() / 3)) + 20;
        const int h = int(next() % (size.height() / 3)) + 20;
        p.drawEllipse(int(next() % size.width()) - w / 2, int(next() % size.height()) - h / 2, w, h);
    }
    p.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            const int n = int((s >> 24) & 15) - 8;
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
    QDir().mkpath(root + QStringLiteral("/distinct"));
    QStringList distinct(kDistinct);
    std::atomic<bool> ok{true};
    {
        QThreadPool pool;
        bool told = false;
        for (int v = 0; v < kDistinct; ++v) {
            distinct[v] = root + QStringLiteral("/distinct/p%1.jpg").arg(v, 4, 10, QLatin1Char('0'));
            if (QFile::exists(distinct[v]))
                continue;
            if (!told) {
                std::fprintf(stderr, "writing %d photographs of %dx%d in %s/distinct ...\n", kDistinct,
                             kPhotoSize.width(), kPhotoSize.height(), qPrintable(root));
                told = true;
            }
            const QString path = distinct[v];
            pool.start([&ok, path, v] {
                const QString part = path + QStringLiteral(".part");
                if (!writeJpeg(part, photoLike(kPhotoSize, v)) || !QFile::rename(part, path))
                    ok = false;
            });
        }
        pool.waitForDone();
    }
    if (!ok)
        return false;
    QDir().mkpath(root + QStringLiteral("/variants"));
    QStringList large;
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
        if (!linkCorpus(root + QStringLiteral("/n%1").arg(n), distinct, n))
            return false;
    return linkCorpus(root + QStringLiteral("/photos"), large, kPhotos);
}

// Camera-style JPEGs: the same photographs carrying an EXIF thumbnail of
// 160x90 (their own proportions), as cameras embed them.
constexpr int kCameraFiles = 1000;

QString cameraFolder()
{
    return corpusRoot() + QStringLiteral("/camera");
}

bool makeCameraCorpus()
{
    const QString dir = cameraFolder();
    if (QDir(dir).entryList(QDir::Files).size() == kCameraFiles)
        return true;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    std::fprintf(stderr, "writing %d camera-style JPEGs in %s ...\n", kCameraFiles, qPrintable(dir));
    std::atomic<bool> ok{true};
    QThreadPool pool;
    for (int v = 0; v < kCameraFiles; ++v)
        pool.start([&ok, dir, v] {
            const QImage photo = photoLike(kPhotoSize, v);
            test::CameraExif exif;
            exif.thumbnail = photo.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            exif.taken = kPhotoSize;
            QFile f(dir + QStringLiteral("/c%1.jpg").arg(v, 4, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write(test::cameraJpeg(photo, exif)) <= 0)
                ok = false;
        });
    pool.waitForDone();
    return ok;
}

// What a folder of n files is made of, for the output.
QString corpusOf(int n)
{
    if (n <= kDistinct)
        return QStringLiteral("%1 distinct files").arg(n);
    return QStringLiteral("%1 distinct files, %2 hard links to them").arg(kDistinct).arg(n - kDistinct);
}

QStringList filesOf(const QString& dir)
{
    QStringList out;
    for (const QString& n : QDir(dir).entryList(QDir::Files, QDir::Name))
        out << dir + QLatin1Char('/') + n;
    return out;
}

// The time between two turns of the event loop while it runs (a timer due
// every millisecond notes each turn it gets): the longest and the 99th
// percentile.
class GapMeter {
public:
    GapMeter()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            gaps_.push_back(now - last_);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        gaps_.clear();
        timer_.start();
    }
    // The longest gap and the 99th percentile, in milliseconds.
    std::pair<double, double> stopMs()
    {
        timer_.stop();
        if (gaps_.empty())
            return {0, 0};
        std::sort(gaps_.begin(), gaps_.end());
        return {gaps_.back() / 1e6, gaps_[std::min(gaps_.size() - 1, gaps_.size() * 99 / 100)] / 1e6};
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<qint64> gaps_;
};

// Processor time of this process so far, in seconds.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of the calling thread so far, in seconds.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Processor time of the whole machine so far, in seconds (every process:
// the decode workers too, and whatever else runs).
double machineCpuSeconds()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    if (f.size() < 9)
        return 0;
    // user, nice, system, then idle and iowait (left out), irq, softirq, steal
    double ticks = 0;
    for (int i : {1, 2, 3, 6, 7, 8})
        ticks += f[i].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct BuildFigures {
    double seconds = -1; // negative when it did not finish as it should
    double gapMs = 0;
    double gapP99Ms = 0;
    double cpuMsPerFile = 0;
    double mainCpuMsPerFile = 0;              // the window's thread alone
    double machineCpuMsPerFile = 0;           // every process, the workers included
    double firstMs = 0;                       // from the command to the first thumbnail applied
    int written = 0, dropped = 0, linked = 0; // by the cache's writer
};

struct Bench : test::MainWindowFixture {
    Bench() { open(); }

    // One complete build into the given cache (empty: none).
    BuildFigures build(const QString& dir, const QString& cacheRoot)
    {
        settings.storeText(QStringLiteral("ThumbHeight"), QString::number(gSide));
        settings.storeText(QStringLiteral("ThumbWidth"), QString::number(gSide));
        test::showFolder(*w, dir);
        msgs.clear();
        w->thumbnails().setCacheRoot(cacheRoot);
        QEventLoop loop;
        QObject::connect(&w->thumbnails(), &ThumbnailBuilder::finished, &loop, &QEventLoop::quit);
        // The gap is measured from the first file applied: before it the
        // folder is listed afresh, which is not decoding.
        GapMeter gaps;
        QElapsedTimer t;
        qint64 firstNs = 0;
        const QMetaObject::Connection first =
            QObject::connect(&w->thumbnails(), &ThumbnailBuilder::fileApplied, [&gaps, &t, &firstNs](int k) {
                if (k == 1) {
                    gaps.start();
                    firstNs = t.nsecsElapsed();
                }
            });
        const ThumbnailCacheWriter& writer = w->thumbnails().cacheWriter();
        const int written0 = writer.writtenCount(), dropped0 = writer.droppedCount(), linked0 = writer.linkedCount();
        const double cpu0 = cpuSeconds();
        const double main0 = threadCpuSeconds();
        const double machine0 = machineCpuSeconds();
        t.start();
        w->thumbnails().AddThumbnailsCommand();
        if (w->thumbnails().isRunning())
            loop.exec();
        BuildFigures out;
        const double s = t.nsecsElapsed() / 1e9;
        std::tie(out.gapMs, out.gapP99Ms) = gaps.stopMs();
        out.firstMs = firstNs / 1e6;
        QObject::disconnect(first);
        const int n = w->files().ListCount();
        out.cpuMsPerFile = n ? (cpuSeconds() - cpu0) * 1000 / n : 0;
        out.mainCpuMsPerFile = n ? (threadCpuSeconds() - main0) * 1000 / n : 0;
        out.machineCpuMsPerFile = n ? (machineCpuSeconds() - machine0) * 1000 / n : 0;
        // The cache's writer finishes behind the build (not timed), before its folder goes.
        while (!w->thumbnails().cacheWritesDone())
            QThread::msleep(5);
        out.written = writer.writtenCount() - written0;
        out.dropped = writer.droppedCount() - dropped0;
        out.linked = writer.linkedCount() - linked0;
        const bool complete = msgs.shown.isEmpty() && msgs.beeps == 1 && w->fileModel().rowCount() == n;
        out.seconds = complete ? s : -1;
        return out;
    }
};

// Seconds for `threads` threads to make a thumbnail of every file with
// `make`, or negative when one came out null.
double gPoolCpuMsPerFile = 0;        // of the last pool run
double gPoolMachineCpuMsPerFile = 0; // the same, the whole machine

// The peer's priority: a normal program's on a quiet machine; on a busy one
// the program's decode workers' own, so the two meet the load alike.
bool gPeerAtWorkersPriority = false;

double timedPool(const QStringList& files, int threads, const std::function<QImage(const QString&)>& make)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::vector<QImage> out(files.size());
    const double cpu0 = cpuSeconds();
    const double machine0 = machineCpuSeconds();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files.size(); ++i)
        pool.start([&, i] {
            if (gPeerAtWorkersPriority)
                lowerThisThreadPriority(BackgroundWork::Ahead);
            out[i] = make(files[i]);
        });
    pool.waitForDone();
    const double s = t.nsecsElapsed() / 1e9;
    gPoolCpuMsPerFile = files.isEmpty() ? 0 : (cpuSeconds() - cpu0) * 1000 / files.size();
    gPoolMachineCpuMsPerFile = files.isEmpty() ? 0 : (machineCpuSeconds() - machine0) * 1000 / files.size();
    return std::any_of(out.begin(), out.end(), [](const QImage& img) { return img.isNull(); }) ? -1 : s;
}

// The peer: QImageReader decoding straight to the size.
double barePool(const QStringList& files, int threads)
{
    return timedPool(files, threads, [](const QString& path) {
        QImageReader r(path);
        r.setScaledSize(QSize(gSide, gSide));
        return r.read();
    });
}

// The peer of a first visit: the same decode, a 128 px PNG written for
// each file (fast compression, as the cache writes) but for a hard link to
// a file already written (the program's cache leaves those out too), then
// the list's size.
double barePoolWriting(const QStringList& files, int threads)
{
    QTemporaryDir out;
    std::atomic<int> n{0};
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> seen;
    return timedPool(files, threads, [&](const QString& path) {
        QImageReader r(path);
        const QSize natural = r.size();
        r.setScaledSize(natural.scaled(128, 128, Qt::KeepAspectRatio));
        const QImage img = r.read();
        if (img.isNull())
            return QImage();
        struct stat st {};
        bool first = ::stat(QFile::encodeName(path).constData(), &st) != 0;
        if (!first) {
            std::lock_guard lock(mutex);
            first = seen.insert({st.st_dev, st.st_ino}).second;
        }
        if (first) {
            QImageWriter wr(out.filePath(QString::number(n++) + QStringLiteral(".png")), "png");
            wr.setCompression(1);
            if (!wr.write(img))
                return QImage();
        }
        return img.scaled(gSide, gSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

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
    QStringList args = app.arguments();
    // --side S: the list's thumbnails S pixels square (default 25).
    if (const qsizetype i = args.indexOf(QStringLiteral("--side")); i > 0 && i + 1 < args.size()) {
        gSide = args[i + 1].toInt();
        args.remove(i, 2);
    }
    if (!makeCorpus()) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    const QString root = corpusRoot();
    // --pool N: the bare pool writing a PNG a file, alone, at a normal
    // program's priority (bench/outside-build times it from outside).
    if (args.size() >= 3 && args[1] == QLatin1String("--pool")) {
        const double s =
            barePoolWriting(filesOf(root + QStringLiteral("/n%1").arg(args[2].toInt())), QThread::idealThreadCount());
        std::printf("bare pool writing a PNG a file: %.2fs\n", s);
        return s < 0 ? 1 : 0;
    }
    Bench bench;
    const int threads = bench.w->thumbnails().threadCount();
    const int cores = QThread::idealThreadCount();
    // --build N [nocache] [busy] [nopeer]: builds of N files in turn with the
    // bare pool on the same files, as a person's first visit runs (the cache
    // on, the program's own priorities; nocache: without the cache; nopeer:
    // one build alone, for a profiler or bench/stall-probe, which watches the
    // main thread from outside). The pool has a thread a core, at a normal
    // program's priority, or on a busy machine at the decode workers'.
    if (args.size() >= 3 && args[1] == QLatin1String("--build")) {
        QTemporaryDir cache;
        const int n = args[2].toInt();
        const bool withCache = !args.contains(QStringLiteral("nocache"));
        std::unique_ptr<BusyMachine> load;
        if (args.contains(QStringLiteral("busy")))
            load = std::make_unique<BusyMachine>(cores);
        gPeerAtWorkersPriority = load != nullptr;
        qint64 from = 0;
        QObject::connect(&bench.w->thumbnails(), &ThumbnailBuilder::fileApplied, [&from](int k) {
            if (k == 1)
                from = QDateTime::currentMSecsSinceEpoch();
        });
        // Rounds of the pool and the build in turn, so both see the same
        // machine; the median of each, and of each round's ratio (a machine
        // whose speed drifts moves both of a round alike). The first round's
        // build also starts the decode workers.
        const bool peer = !args.contains(QStringLiteral("nopeer"));
        const int rounds = peer ? 5 : 1;
        const QStringList files = filesOf(root + QStringLiteral("/n%1").arg(n));
        std::vector<double> builds, pools;
        BuildFigures f;
        for (int round = 0; round < rounds; ++round) {
            if (peer) {
                pools.push_back(withCache ? barePoolWriting(files, cores) : barePool(files, cores));
                std::printf("  round %d: %s %.2fs, %.2f ms CPU a file (machine %.2f ms), load %.2f\n", round + 1,
                            withCache ? "bare pool writing a PNG a file" : "bare pool", pools.back(), gPoolCpuMsPerFile,
                            gPoolMachineCpuMsPerFile, loadAverage());
            }
            QTemporaryDir roundCache;
            f = bench.build(root + QStringLiteral("/n%1").arg(n), withCache ? roundCache.path() : QString());
            builds.push_back(f.seconds);
            std::printf(
                "  round %d: build %.2fs (the first thumbnail after %.1f ms), %.2f ms CPU a file (%.3f ms on the "
                "window's thread, machine %.2f ms), longest gap %.1f ms, p99 %.1f ms, load %.2f\n",
                round + 1, f.seconds, f.firstMs, f.cpuMsPerFile, f.mainCpuMsPerFile, f.machineCpuMsPerFile, f.gapMs,
                f.gapP99Ms, loadAverage());
            if (withCache)
                std::printf(
                    "           cache entries written %d, dropped (writer behind) %d, left out (hard links) %d\n",
                    f.written, f.dropped, f.linked);
            std::fflush(stdout);
        }
        // The span bench/stall-probe looks at: from the first file applied to the end.
        std::printf("probe-window: %.3f %.3f\n", from / 1e3, QDateTime::currentMSecsSinceEpoch() / 1e3);
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? -1.0 : v[v.size() / 2];
        };
        std::printf("build of %d files (%s), %dx%d, %s, %s (load %.2f): median %.2fs, peak resident %.0f MB\n", n,
                    qPrintable(corpusOf(n)), gSide, gSide, withCache ? "first visit to a cache" : "no cache",
                    load ? "every core spinning" : "no load of the bench's own", loadAverage(), median(builds),
                    peakRssMb());
        if (peer) {
            std::vector<double> each;
            for (std::size_t r = 0; r < builds.size(); ++r)
                if (builds[r] > 0)
                    each.push_back(pools[r] / builds[r]);
            std::printf("%s median %.2fs; ratio %s (each round's: median %.2fx, lowest %.2fx; the first, its workers "
                        "starting: %.2fx)\n",
                        withCache ? "bare pool writing a PNG a file" : "bare pool", median(pools),
                        qPrintable(ratio(median(pools), median(builds))), median(each),
                        each.empty() ? 0.0 : *std::min_element(each.begin(), each.end()),
                        each.empty() ? 0.0 : each.front());
        }
        return *std::min_element(builds.begin(), builds.end()) < 0 ? 1 : 0;
    }
    // --vips N: a first visit's build of N files (the cache on) beside
    // vipsthumbnail in parallel, a process a core over slices, in turn.
    if (args.size() >= 3 && args[1] == QLatin1String("--vips")) {
        const int n = args[2].toInt();
        const QString dir = root + QStringLiteral("/n%1").arg(n);
        const QStringList files = filesOf(dir);
        const QString size = QStringLiteral("%1x%1!").arg(gSide);
        const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
        std::vector<double> builds, peers;
        for (int round = 0; round < 3; ++round) {
            peers.push_back(
                parallelPeer(vips, files, cores, false, [&](const QStringList& slice, const QString& out, int) {
                    return slice + QStringList{QStringLiteral("--size"), size, QStringLiteral("-o"),
                                               out + QStringLiteral("/%s.png")};
                }));
            QTemporaryDir roundCache;
            builds.push_back(bench.build(dir, roundCache.path()).seconds);
            std::printf("  round %d: vipsthumbnail x%d %.2fs, first visit's build %.2fs, load %.2f\n", round + 1, cores,
                        peers.back(), builds.back(), loadAverage());
        }
        std::sort(builds.begin(), builds.end());
        std::sort(peers.begin(), peers.end());
        std::printf("vipsthumbnail in parallel on %d files: median %.2fs; build %.2fs; ratio %s (load %.2f)\n", n,
                    peers[1], builds[1], qPrintable(ratio(peers[1], builds[1])), loadAverage());
        return 0;
    }
    // --camera: a build of the camera-style folder beside the bare pool, in turn.
    if (args.size() >= 2 && args[1] == QLatin1String("--camera")) {
        if (!makeCameraCorpus())
            return 1;
        const QStringList files = filesOf(cameraFolder());
        std::vector<double> builds, pools;
        for (int round = 0; round < 3; ++round) {
            pools.push_back(barePool(files, cores));
            const double poolCpu = gPoolCpuMsPerFile;
            const BuildFigures f = bench.build(cameraFolder(), QString());
            builds.push_back(f.seconds);
            std::printf("  round %d: bare pool %.2fs (%.2f ms CPU a file), build %.2fs (%.2f ms CPU a file)\n",
                        round + 1, pools.back(), poolCpu, f.seconds, f.cpuMsPerFile);
        }
        std::sort(builds.begin(), builds.end());
        std::sort(pools.begin(), pools.end());
        std::printf("%d camera-style JPEGs of %dx%d carrying 160x90 EXIF thumbnails, %dx%d list: build median %.2fs, "
                    "bare pool median %.2fs; ratio %s\n",
                    kCameraFiles, kPhotoSize.width(), kPhotoSize.height(), gSide, gSide, builds[1], pools[1],
                    qPrintable(ratio(pools[1], builds[1])));
        return builds[0] < 0 ? 1 : 0;
    }
    // --memory N: a build of N files, then the list scrolled from the end back
    // to the start; the peak resident memory.
    if (args.size() >= 3 && args[1] == QLatin1String("--memory")) {
        const int n = args[2].toInt();
        bench.w->resize(900, 700);
        bench.w->show();
        const BuildFigures f = bench.build(root + QStringLiteral("/n%1").arg(n), QString());
        QTreeView* list = bench.w->findChild<QTreeView*>(QStringLiteral("lvFiles"));
        int shown = 0;
        for (int row = n - 1; row >= 0; row -= 8) {
            list->scrollTo(bench.w->fileModel().index(row, 0));
            QApplication::processEvents();
            ++shown;
        }
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::printf("%d files (%s) at %dx%d: build %.2fs, then %d scroll steps back to the top; peak resident %.0f "
                    "MB\n",
                    n, qPrintable(corpusOf(n)), gSide, gSide, f.seconds, shown, peakRssMb());
        return f.seconds < 0 ? 1 : 0;
    }
    std::printf("Thumbnail builds of %dx%d from %dx%d photo-like JPEGs (up to %d distinct files, hard links to them "
                "above); %d worker threads; corpus %s\n",
                gSide, gSide, kPhotoSize.width(), kPhotoSize.height(), kDistinct, threads, qPrintable(root));
    std::printf(
        "ratio = peer time / build time (1.00x: as fast as the peer). Without a cache the peer is a bare\n"
        "QImageReader pool; on a first visit it is the same pool writing a 128 px PNG for every file.\n"
        "busy: a spinning process on every core. gap: the event loop's longest wait between turns, and p99.\n\n");

    std::printf("%-6s %6s | %8s %8s %6s %7s | %8s %8s %6s | %8s %7s\n", "load", "files", "pool", "no cache", "ratio",
                "CPU/f", "pool+png", "1st vis", "ratio", "gap", "p99");
    for (const bool busy : {false, true}) {
        for (int n : kCounts) {
            if (busy && n > 3000)
                continue; // the busy rows stay short
            const QString dir = root + QStringLiteral("/n%1").arg(n);
            const QStringList files = filesOf(dir);
            std::unique_ptr<BusyMachine> load;
            if (busy)
                load = std::make_unique<BusyMachine>(cores);
            const double tp = barePool(files, cores);
            const BuildFigures off = bench.build(dir, QString());
            const double tpw = barePoolWriting(files, cores);
            QTemporaryDir cache;
            const BuildFigures on = bench.build(dir, cache.path());
            std::printf("%-6s %6d | %s %s %s %5.2fms | %s %s %s | %6.1fms %5.1fms\n", busy ? "busy" : "quiet", n,
                        qPrintable(secs(tp)), qPrintable(secs(off.seconds)), qPrintable(ratio(tp, off.seconds)),
                        off.cpuMsPerFile, qPrintable(secs(tpw)), qPrintable(secs(on.seconds)),
                        qPrintable(ratio(tpw, on.seconds)), std::max(off.gapMs, on.gapMs),
                        std::max(off.gapP99Ms, on.gapP99Ms));
            std::fflush(stdout);
        }
    }

    // The peers in parallel, one process per core.
    std::printf("\nPeers in parallel (%d processes) on the same files, beside the build without a cache\n", cores);
    std::printf("%-28s %6s | %9s | %9s | %s\n", "peer", "files", "peer", "build", "peer/build");
    for (int n : {1000, 10000}) {
        const QString dir = root + QStringLiteral("/n%1").arg(n);
        const QStringList files = filesOf(dir);
        const double tb = bench.build(dir, QString()).seconds;
        struct Peer {
            const char* name;
            QString exe;
            bool perFile;
            std::function<QStringList(const QStringList&, const QString&, int)> args;
            int maxFiles;
        };
        const QString size = QStringLiteral("%1x%1").arg(gSide);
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
                 return QStringList{QStringLiteral("-s"), QString::number(gSide), one[0],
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
        const double tp = barePool(files, cores);
        const double first = bench.build(dir, cache.path()).seconds;
        const double second = bench.build(dir, cache.path()).seconds;
        std::printf("\nCache, %d JPEGs of 6000x4000: bare pool %s, first visit %s, second visit %s; first/second %s\n",
                    int(files.size()), qPrintable(secs(tp)), qPrintable(secs(first)), qPrintable(secs(second)),
                    qPrintable(ratio(first, second)));
    }
    return 0;
}
