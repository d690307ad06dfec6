// The decode service against decoding in-process: the cost of one request
// (descriptor passed, pixels mapped from the sealed memory file) on a tiny
// picture, and thumbnail-size decodes of 1920x1080 JPEGs on every core,
// through the service and bare in-process on the same corpus in the same run.
#include "BestOf.h"
#include "common/ProcessTree.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/service/DecodeService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace mf;

namespace {

// The same steps as the service's path, with the decode in this process.
DecodeResult inProcess(const QString& path, const QSize& size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{kFileNotFound, {}};
    const PictureFormat format = detectFormat(file.read(64));
    const PictureCheck check = checkPicture(format, file.handle(), file.size(), kMaxDecodePixels);
    if (check.verdict != PictureCheck::Verdict::Sound)
        return Failure{kDamagedPicture, {}};
    return local::decodeRaster(file, format, check.imageIndex, check.size, size);
}

void writePhoto(const QString& path, int seed)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor::fromHsv(seed * 37 % 360, 120, 160));
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(255), rng.bounded(255)));
        p.drawEllipse(rng.bounded(1920), rng.bounded(1080), rng.bounded(300), rng.bounded(300));
    }
    p.end();
    img.save(path, "JPEG", 88);
}

// Processor time, in milliseconds, that these processes and their
// descendants alive now have taken: their time on a processor, in
// nanoseconds, is the first of schedstat's fields.
double treeCpuMs(const std::vector<int>& roots)
{
    double ms = 0;
    for (const int p : processTree(roots)) {
        QFile stat(QStringLiteral("/proc/%1/schedstat").arg(p));
        if (stat.open(QIODevice::ReadOnly))
            ms += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Decoder decoder;
    QTemporaryDir dir;
    const int photos = 60;
    QStringList paths;
    for (int i = 0; i < photos; ++i) {
        paths << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        writePhoto(paths.last(), i);
    }
    const QString tiny = dir.filePath(QStringLiteral("tiny.png"));
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(tiny, "PNG");
    }
    const QSize thumb(256, 144);

    const bool startOnly = argc > 1 && QByteArray(argv[1]) == "--start-only";
    // Warm: every worker started, every page cached.
    if (!startOnly)
        QtConcurrent::blockingMap(paths, [&](const QString& p) { decoder.decode(p, thumb); });

    const int requests = startOnly ? 0 : 2000;
    const double serviceTiny = bestMs(3, [&] {
        for (int i = 0; i < requests; ++i)
            if (isError(decoder.decode(tiny)))
                return false;
        return true;
    });
    const double localTiny = bestMs(3, [&] {
        for (int i = 0; i < requests; ++i)
            if (isError(inProcess(tiny, QSize())))
                return false;
        return true;
    });
    if (!startOnly)
        std::printf("per request, 8x8 PNG, one thread: service %.1f us, in-process %.1f us, service cost %.1f us\n",
                    serviceTiny * 1000 / requests, localTiny * 1000 / requests,
                    (serviceTiny - localTiny) * 1000 / requests);

    // A whole 1920x1080 photograph, one thread: the viewer's step onto a
    // picture not decoded ahead.
    if (!startOnly) {
        const double serviceFull = bestMs(5, [&] {
            for (const QString& p : paths.mid(0, 20))
                if (isError(decoder.decode(p)))
                    return false;
            return true;
        });
        const double localFull = bestMs(5, [&] {
            for (const QString& p : paths.mid(0, 20))
                if (isError(inProcess(p, QSize())))
                    return false;
            return true;
        });
        std::printf("whole 1920x1080 JPEG, one thread: service %.2f ms, in-process %.2f ms, service cost %.2f ms\n",
                    serviceFull / 20, localFull / 20, (serviceFull - localFull) / 20);
    }

    // A worker's start: a service of its own serves its first picture (the
    // worker started, confined and greeting first), then ends the worker;
    // the processor time its process tree took.
    // Started as the program starts them, in the sandbox chosen once.
    const auto choice = std::make_shared<helpers::SandboxChoice>();
    std::vector<double> startMs, startCpuMs;
    for (int i = 0; i < 7; ++i) {
        helpers::WorkerPool::Config config = DecodeService::defaultConfig();
        config.maxHelpers = 1;
        QElapsedTimer t;
        t.start();
        {
            DecodeService own(config, choice);
            QFile file(tiny);
            if (!file.open(QIODevice::ReadOnly) ||
                isError(own.decode(file.handle(), file.size(), PictureFormat::Png, 0, QSize(8, 8), QSize())))
                return 1;
            startMs.push_back(t.nsecsElapsed() / 1e6);
            startCpuMs.push_back(treeCpuMs(own.pool().pids()));
        }
    }
    std::sort(startMs.begin(), startMs.end());
    std::sort(startCpuMs.begin(), startCpuMs.end());
    std::printf("a worker's start to its first picture (%s): median %.1f ms, its processor time %.1f ms\n",
                helpers::sandboxName(choice->chosen()), startMs[startMs.size() / 2], startCpuMs[startCpuMs.size() / 2]);

    // As a build starts them: one worker for each core, all at once; how
    // long until every one has served its first picture.
    {
        const int cores = QThread::idealThreadCount();
        std::vector<double> all, firsts, cpus;
        for (int i = 0; i < 3; ++i) {
            helpers::WorkerPool::Config config = DecodeService::defaultConfig();
            config.maxHelpers = cores;
            DecodeService own(config, choice);
            QElapsedTimer t;
            t.start();
            std::vector<std::thread> threads;
            std::atomic<bool> ok{true};
            std::atomic<qint64> first{0};
            for (int k = 0; k < cores; ++k)
                threads.emplace_back([&] {
                    QFile file(tiny);
                    if (!file.open(QIODevice::ReadOnly) ||
                        isError(own.decode(file.handle(), file.size(), PictureFormat::Png, 0, QSize(8, 8), QSize())))
                        ok = false;
                    qint64 none = 0;
                    first.compare_exchange_strong(none, t.nsecsElapsed());
                });
            for (std::thread& th : threads)
                th.join();
            if (!ok)
                return 1;
            all.push_back(t.nsecsElapsed() / 1e6);
            firsts.push_back(first / 1e6);
            cpus.push_back(treeCpuMs(own.pool().pids()));
        }
        std::sort(all.begin(), all.end());
        std::sort(firsts.begin(), firsts.end());
        std::sort(cpus.begin(), cpus.end());
        std::printf("%d workers started at once, each to its first picture: the first %.1f ms, the last %.1f ms, "
                    "their processor time %.0f ms (medians of 3)\n",
                    cores, firsts[1], all[1], cpus[1]);
    }

    if (startOnly || (argc > 1 && QByteArray(argv[1]) == "--requests-only"))
        return 0;
    const auto all = [&](const std::function<DecodeResult(const QString&)>& decode) {
        return [&, decode] {
            std::atomic<bool> ok{true};
            QtConcurrent::blockingMap(paths, [&](const QString& p) {
                const DecodeResult r = decode(p);
                if (isError(r) || pictureOf(r).image().size() != thumb)
                    ok = false;
            });
            return ok.load();
        };
    };
    const double service = bestMs(5, all([&](const QString& p) { return decoder.decode(p, thumb); }));
    const double local = bestMs(5, all([&](const QString& p) { return inProcess(p, thumb); }));
    std::printf("%d 1920x1080 JPEGs to 256x144 on %d threads: service %.1f ms (%.2f ms each), in-process %.1f ms "
                "(%.2f ms each): service at %.2fx the in-process pool\n",
                photos, QThreadPool::globalInstance()->maxThreadCount(), service, service / photos, local,
                local / photos, local / service);
    return 0;
}
