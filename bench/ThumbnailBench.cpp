// Thumbnail builds through the real main window (offscreen), beside a bare
// pool of QImageReader::setScaledSize decodes with the same thread count and
// beside vipsthumbnail over the same files. A second part runs builds of 2,000
// and 10,000 thumbnails in child processes and prints their peak memory.
//
// The corpus is made in /tmp on the first run and reused after. vipsthumbnail
// comes from bench/setup-bench.
//
// --service: builds over 1,200 distinct 1920x1080 photographs (no two files
// alike, no hard links), decoded by the confined decode service and, in turn,
// in this process as before the service; quiet, then with a spinning process
// on every core.
#include "BusyMachine.h"
#include "LinkedCorpus.h"
#include "browser/FileListModel.h"
#include "browser/LTDirTree.h"
#include "common/MainWindowFixture.h"
#include "common/PictureWriters.h"
#include "core/AppPaths.h"
#include "decoder/service/DecodeService.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace mf;

namespace {

// makeCorpus() keeps the files on disk only while their marker holds this number, so raise it
// whenever photoLike(), encode() or kSets changes. Keep it above zero: an empty marker file reads
// as 0.
const int kCorpusVersion = 1;

// ---- corpus -------------------------------------------------------------------

// Smooth colour fields at three scales plus fine grain: compresses and decodes
// like a photograph rather than like flat test colours.
QImage photoLike(QSize size, quint32 seed)
{
    // The three layers draw from this one generator in turn, so the same seed and the same order
    // of calls give the same picture again.
    QRandomGenerator rng(seed);
    // A small grid of random colours stretched smoothly over the whole picture; the grid's size
    // sets the scale of the fields. 12x8 on 1920x1080 gives patches of about 160x135 pixels.
    auto layer = [&](int cols, int rows) {
        QImage small(cols, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                small.setPixel(x, y, qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
        return small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    QImage img = layer(12, 8);
    {
        // The painter lives in its own block so that it has let go of the image before the rows
        // are written directly below.
        QPainter p(&img);
        p.setOpacity(0.35);
        // 48x27 cells for 1920x1080, and 320x180 for the layer after it. Both sides of the picture
        // must be at least 40 pixels, or a grid would have no cells.
        p.drawImage(0, 0, layer(size.width() / 40, size.height() / 40));
        p.setOpacity(0.15);
        p.drawImage(0, 0, layer(size.width() / 6, size.height() / 6));
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Each row starts its own sequence from the seed and its number, so the grain differs from
        // row to row yet repeats on the next run. The unsigned arithmetic is meant to wrap.
        quint32 s = seed * 2654435761u + quint32(y) * 40503u;
        for (int x = 0; x < img.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            // Four of the upper bits, 0 to 15, shifted to -8 to 7. The same step goes to red,
            // green and blue, so the grain changes brightness; 250 + 7 is held at 255 by the
            // bounds below.
            const int n = int((s >> 24) & 15) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return img;
}

// A negative quality leaves the writer at its own default for the format.
QByteArray encode(const QImage& img, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    if (quality >= 0)
        w.setQuality(quality);
    w.write(img);
    return bytes;
}

// The name is both the folder under the corpus root and the label in the results, and ext also
// picks the encoder in makeCorpus(). The count files take their bytes from the variants in turn:
// 300 files over 6 variants make 50 of each.
struct Set {
    QString name;
    QString ext;
    QSize size;
    int count;
    int variants;
};

const QList<Set> kSets{
    {QStringLiteral("jpg1920"), QStringLiteral("jpg"), QSize(1920, 1080), 300, 6},
    {QStringLiteral("jpg6000"), QStringLiteral("jpg"), QSize(6000, 4000), 50, 2},
    {QStringLiteral("gif1024"), QStringLiteral("gif"), QSize(1024, 768), 100, 4},
    {QStringLiteral("bmp1024"), QStringLiteral("bmp"), QSize(1024, 768), 100, 4},
};

QString corpusRoot()
{
    // The user's number in the name keeps the corpora of several users of one machine apart.
    return QDir::tempPath() + QStringLiteral("/mf-thumbbench-") + QString::number(getuid());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A write cut short counts as failed too, since the number of bytes written must match.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Many-file folders for the memory runs: hard links to the pictures of a set.
bool makeLinks(const QString& root, const QString& name, const QString& from, int count)
{
    QStringList sources;
    for (const QString& f : QDir(root + QLatin1Char('/') + from).entryList(QDir::Files, QDir::Name))
        sources << root + QLatin1Char('/') + from + QLatin1Char('/') + f;
    return linkCorpus(root + QLatin1Char('/') + name, sources, count);
}

// Files are distinct copies of a few encoded variants.
bool makeCorpus()
{
    const QString root = corpusRoot();
    const QString marker = root + QStringLiteral("/.version");
    QFile m(marker);
    // No marker, an unreadable one or another version all lead to making the corpus anew.
    if (!(m.open(QIODevice::ReadOnly) && m.readAll().trimmed().toInt() == kCorpusVersion)) {
        m.close();
        // Takes everything under the root with it, the linked folders and the distinct photographs
        // of --service included.
        QDir(root).removeRecursively();
        std::fprintf(stderr, "making the corpus in %s ...\n", qPrintable(root));
        for (const Set& s : kSets) {
            const QString dir = root + QLatin1Char('/') + s.name;
            QDir().mkpath(dir);
            QList<int> seeds;
            // Ten seeds are set aside for each remainder of the hash, so a set should have at most
            // ten variants: a remainder of 123 gives 1230, 1231 and so on.
            for (int v = 0; v < s.variants; ++v)
                seeds << int(qHash(s.name) % 1000) * 10 + v;
            // Encoded in parallel, but the results come back in the order of the seeds. The call
            // blocks, so the reference to s stays valid throughout.
            const QList<QByteArray> variants = QtConcurrent::blockingMapped(seeds, [&s](int seed) {
                const QImage img = photoLike(s.size, quint32(seed));
                if (s.ext == QLatin1String("jpg"))
                    return encode(img, "jpeg", 88);
                // GIF holds at most 256 colours in a palette, hence the indexed format before
                // encoding.
                if (s.ext == QLatin1String("gif"))
                    return encodeGif(img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither));
                return encode(img.convertToFormat(QImage::Format_RGB888), "bmp");
            });
            for (int i = 0; i < s.count; ++i) {
                // Padded to five digits, so that sorting by name is also sorting by number.
                const QString path = dir + QStringLiteral("/pic%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(s.ext);
                if (!writeFile(path, variants[i % variants.size()]))
                    return false;
            }
        }
        // The marker goes in last: a run that stops or fails earlier leaves none, and the next run
        // starts over instead of using half a corpus.
        if (!(m.open(QIODevice::WriteOnly) && m.write(QByteArray::number(kCorpusVersion)) > 0))
            return false;
    }
    // Asked for on each run, also when the pictures themselves were kept; the first failure ends
    // the chain.
    return makeLinks(root, QStringLiteral("many1920"), QStringLiteral("jpg1920"), 10000) &&
           makeLinks(root, QStringLiteral("few1920"), QStringLiteral("jpg1920"), 2000) &&
           makeLinks(root, QStringLiteral("some6000"), QStringLiteral("jpg6000"), 500) &&
           makeLinks(root, QStringLiteral("few6000"), QStringLiteral("jpg6000"), 2000);
}

QStringList filesOf(const QString& dir)
{
    QStringList out;
    for (const QString& n : QDir(dir).entryList(QDir::Files, QDir::Name))
        out << dir + QLatin1Char('/') + n;
    return out;
}

// ---- the three contenders ----------------------------------------------------

struct Bench : test::MainWindowFixture {
    Bench() { open(); }

    // One complete build; seconds, or a negative number when it did not finish.
    double build(const QString& dir, int side)
    {
        // Size and folder are set before the clock starts, so listing the folder is not part of
        // the time.
        settings.setThumbHeight(side);
        settings.setThumbWidth(side);
        test::showFolder(*w, dir);
        // Messages from showing the folder must not count in the check at the end.
        msgs.clear();
        QEventLoop loop;
        // With the loop as its context the connection ends when this function returns, so a later
        // build cannot reach a loop that is gone.
        QObject::connect(&w->thumbnails(), &ThumbnailBuilder::finished, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        w->thumbnails().AddThumbnailsCommand();
        // A build that ended within the command has already sent finished(), and waiting for it
        // then would never return.
        if (w->thumbnails().isRunning())
            loop.exec();
        const double s = t.nsecsElapsed() / 1e9;
        // Finished means no message shown, exactly one beep, and as many rows and thumbnails as
        // listed files.
        const bool complete = msgs.shown.isEmpty() && msgs.beeps == 1 &&
                              w->fileModel().rowCount() == w->files().ListCount() &&
                              w->imageList().count() == w->files().ListCount();
        return complete ? s : -1;
    }
};

double barePool(const QStringList& files, int side, int threads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    // Sized in advance so that each task writes only its own element and no lock is needed.
    std::vector<QImage> out(files.size());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files.size(); ++i) {
        pool.start([&, i] {
            QImageReader r(files[i]);
            r.setScaledSize(QSize(side, side));
            out[i] = r.read();
        });
    }
    pool.waitForDone();
    const double s = t.nsecsElapsed() / 1e9;
    // Checked after the time was taken; one picture that could not be read fails the whole run.
    for (const QImage& img : out)
        if (img.isNull())
            return -1;
    return s;
}

// vipsthumbnail over the files: one process, or `procs` processes over slices.
double vips(const QStringList& files, int side, int procs)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (exe.isEmpty())
        return -1;
    QTemporaryDir out;
    QList<QProcess*> running;
    QElapsedTimer t;
    t.start();
    // Rounded up so no file is left over: 50 files for 8 processes gives 7 each, with 1 for the
    // last. With few files the slices can run out early, which ends the loop below.
    const int per = (int(files.size()) + procs - 1) / procs;
    for (int p = 0; p < procs; ++p) {
        const QStringList slice = files.mid(p * per, per);
        if (slice.isEmpty())
            break;
        auto* proc = new QProcess;
        QStringList args = slice;
        // The exclamation mark forces the exact size whatever the picture's shape, as the other
        // two contenders do; vipsthumbnail puts the source's base name in place of %s.
        args << QStringLiteral("--size") << QStringLiteral("%1x%1!").arg(side) << QStringLiteral("-o")
             << out.path() + QStringLiteral("/%s.png");
        proc->start(exe, args);
        running << proc;
    }
    bool ok = true;
    for (QProcess* p : running) {
        // The wait stands before ok in the condition, so every process is waited for before it is
        // deleted, even after one has failed.
        ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
        delete p;
    }
    const double s = t.nsecsElapsed() / 1e9;
    // The number of files written is compared as well, to notice pictures left out.
    return ok && QDir(out.path()).entryList(QDir::Files).size() == files.size() ? s : -1;
}

// The shortest of the runs; a single failed run makes the whole result -1.
double best(int runs, const std::function<double()>& f)
{
    double b = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double s = f();
        if (s < 0)
            return -1;
        b = qMin(b, s);
    }
    return b;
}

QString rate(int n, double s)
{
    return s < 0 ? QStringLiteral("failed") : QString::number(n / s, 'f', 0);
}

// ---- peak memory, one build per process ----------------------------------------

qint64 statusKiB(const char* key)
{
    // The key includes its colon: "VmHWM:   51200 kB" gives 51200.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int memoryChild(const QString& dir, int side)
{
    Bench b;
    b.settings.setThumbHeight(side);
    b.settings.setThumbWidth(side);
    test::showFolder(*b.w, dir);
    // The window and the folder's listing are settled before the first reading, so their memory is
    // not put down to the build.
    QCoreApplication::processEvents();
    const qint64 before = statusKiB("VmHWM:");
    const double s = b.build(dir, side);
    const qint64 after = statusKiB("VmHWM:");
    // main() splits this line at the spaces and expects exactly four fields, so nothing else may
    // go to standard output here.
    std::printf("%d %lld %lld %.3f\n", b.w->files().ListCount(), before, after, s);
    return s < 0 ? 1 : 0;
}

// ---- the decode service against decoding in this process ------------------------

// Every file its own photograph: a seed of its own, encoded on its own.
bool makeDistinct(const QString& dir, int count)
{
    // Only the number of files is compared, not kCorpusVersion: after a change to the pictures,
    // delete the folder by hand.
    if (QDir(dir).entryList(QDir::Files).size() == count)
        return true;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    std::fprintf(stderr, "making %d distinct photographs in %s ...\n", count, qPrintable(dir));
    QList<int> seeds;
    // Above the seeds of makeCorpus(), which stay under 10,000; the file's number is the seed less
    // 70000.
    for (int i = 0; i < count; ++i)
        seeds << 70000 + i;
    // Set from several threads at once, hence atomic.
    std::atomic<bool> ok{true};
    QtConcurrent::blockingMap(seeds, [&](int seed) {
        const QByteArray bytes = encode(photoLike(QSize(1920, 1080), quint32(seed)), "jpeg", 88);
        if (!writeFile(dir + QStringLiteral("/photo%1.jpg").arg(seed - 70000, 5, 10, QLatin1Char('0')), bytes))
            ok = false;
    });
    return ok;
}

int serviceAgainstInProcess()
{
    const QString dir = corpusRoot() + QStringLiteral("/distinct1920");
    const int count = 1200;
    if (!makeDistinct(dir, count)) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    Bench bench;
    // XDG_CACHE_HOME must be set by now, as each build below deletes this folder whole.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails");
    // A build from nothing: no thumbnail cached from the run before.
    const auto build = [&](bool inProcess, int side) {
        QDir(cache).removeRecursively();
        // The switch holds for the whole process, so it is put back to the service after each
        // build.
        DecodeService::setInProcessForBenchmarks(inProcess);
        const double s = bench.build(dir, side);
        DecodeService::setInProcessForBenchmarks(false);
        return s;
    };
    const int threads = bench.w->thumbnails().threadCount();
    std::printf("Thumbnail builds of %d distinct 1920x1080 JPEGs through the main window, seconds to every "
                "thumbnail shown (medians of 5 quiet, 3 busy, the two in turn; %d decode threads)\n",
                count, threads);
    for (const bool busy : {false, true}) {
        // Lives for one pass of the loop, so the load lasts through all the busy builds and ends
        // with them.
        std::unique_ptr<BusyMachine> load;
        if (busy)
            load = std::make_unique<BusyMachine>(QThread::idealThreadCount());
        // A busy build takes a hundred times as long: fewer of them.
        const int runs = busy ? 3 : 5;
        for (int side : busy ? std::vector<int>{96} : std::vector<int>{96, 160}) {
            build(false, side); // warm: workers started, files cached
            std::vector<double> service, local;
            for (int run = 0; run < runs; ++run) {
                // Taking turns spreads any drift of the machine over both sides alike.
                service.push_back(build(false, side));
                local.push_back(build(true, side));
            }
            std::sort(service.begin(), service.end());
            std::sort(local.begin(), local.end());
            // A failed build is negative and sorts to the front, so looking at the first is
            // enough.
            if (service.front() < 0 || local.front() < 0) {
                std::printf("a build failed\n");
                return 1;
            }
            // The middle of the sorted runs: the third of 5, the second of 3. In the ratio l / s,
            // 2.0 s in-process against 2.5 s through the service prints 0.80x.
            const double s = service[service.size() / 2], l = local[local.size() / 2];
            std::printf("%-27s %3dx%-3d: service %6.3f s (%4.0f/s), in-process %6.3f s (%4.0f/s): service at %.2fx "
                        "the in-process build (runs %.3f-%.3f vs %.3f-%.3f)\n",
                        busy ? "a spinning process per core" : "quiet", side, side, s, count / s, l, count / l, l / s,
                        service.front(), service.back(), local.front(), local.back());
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed; a platform the
    // caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Handled before the corpus is looked at, since the parent run has already made it.
    if (args.size() == 4 && args[1] == QLatin1String("--memory"))
        return memoryChild(args[2], args[3].toInt());
    if (args.contains(QStringLiteral("--service")))
        return serviceAgainstInProcess();

    if (!makeCorpus()) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    const QString root = corpusRoot();
    Bench bench;
    const int threads = bench.w->thumbnails().threadCount();
    std::printf("Thumbnail builds, pictures per second (best of 2; %d worker threads; corpus %s)\n", threads,
                qPrintable(root));
    std::printf("%-9s %5s %7s | %9s %9s %9s %9s | %10s %10s\n", "set", "files", "size", "build", "bare pool", "vips x1",
                QStringLiteral("vips x%1").arg(threads).toLatin1().constData(), "build/bare", "build/vips");
    for (const Set& s : kSets) {
        const QString dir = root + QLatin1Char('/') + s.name;
        const QStringList files = filesOf(dir);
        for (int side : {25, 128}) {
            const double tb = best(2, [&] { return bench.build(dir, side); });
            const double tp = best(2, [&] { return barePool(files, side, threads); });
            const double tv = best(1, [&] { return vips(files, side, 1); });
            const double tvn = best(1, [&] { return vips(files, side, threads); });
            const int n = int(files.size());
            // Ratios of speed, so the times are divided the other way round: above 1 the window's
            // build is the faster. A failed contender gives 0.00x.
            std::printf("%-9s %5d %3dx%-3d | %9s %9s %9s %9s | %9.2fx %9.2fx\n", qPrintable(s.name), n, side, side,
                        qPrintable(rate(n, tb)), qPrintable(rate(n, tp)), qPrintable(rate(n, tv)),
                        qPrintable(rate(n, tvn)), tb > 0 && tp > 0 ? tp / tb : 0.0, tb > 0 && tv > 0 ? tv / tb : 0.0);
            std::fflush(stdout);
        }
    }

    std::printf("\nPeak memory of one build per process (VmHWM growth during the build)\n");
    std::printf("%-9s %6s %7s | %10s %12s %8s\n", "folder", "files", "size", "growth MiB", "pixels MiB", "seconds");
    struct Run {
        const char* folder;
        int side;
    };
    for (const Run& r : {Run{"few1920", 25}, Run{"many1920", 25}, Run{"some6000", 25}, Run{"few6000", 25},
                         Run{"few1920", 128}, Run{"many1920", 128}}) {
        // The high-water mark of a process never falls, so each folder needs a fresh process, or
        // an earlier, larger build would hide its growth.
        QProcess child;
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--memory"), root + QLatin1Char('/') + QLatin1String(r.folder), QString::number(r.side)});
        child.waitForFinished(600000);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || f.size() != 4) {
            std::printf("%-9s failed\n", r.folder);
            continue;
        }
        const int n = f[0].toInt();
        const double growth = (f[2].toLongLong() - f[1].toLongLong()) / 1024.0;
        // The bare size of the thumbnails at 4 bytes a pixel, to set beside the growth: 2,000 of
        // 128x128 come to 125 MiB.
        const double pixels = double(n) * r.side * r.side * 4 / (1024.0 * 1024.0);
        std::printf("%-9s %6d %3dx%-3d | %10.1f %12.1f %8.2f\n", r.folder, n, r.side, r.side, growth, pixels,
                    f[3].toDouble());
        std::fflush(stdout);
    }
    return 0;
}
