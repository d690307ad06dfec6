// Metafile rendering: the sandboxed helper beside the same render made
// in-process, per file and size, and for a thumbnail build of 50 metafiles.
//   WmfBench [fixtures-folder]   (default: $MF_SHARED_FIXTURES)

#include "WmfRenderer.h"
#include "decoder/wmf/MetafileClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QtConcurrent>

#include <cstdio>

using namespace mf::wmf;

namespace {

// Returns the mean wall time of one run in milliseconds: the whole loop is timed once and divided
// by reps, so 5 runs taking 60 ms together give 12. No run is discarded as a warm-up, and reps
// must be above zero because it is the divisor.
double msPer(const std::function<void()>& f, int reps)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reps; ++i)
        f();
    return double(t.nsecsElapsed()) / 1e6 / reps;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QGuiApplication is constructed, which is when Qt picks its platform
    // plugin. It replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString fixtures =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLocal8Bit(qgetenv("MF_SHARED_FIXTURES"));
    // Reached by an empty argument as well as an unset variable: an argument, even an empty one,
    // keeps the variable from being read.
    if (fixtures.isEmpty())
        fixtures = QStringLiteral(MF_BENCH_FIXTURES);
    const QDir dir(fixtures + QStringLiteral("/wmf-samples"));
    const QStringList names = dir.entryList({QStringLiteral("*.wmf")}, QDir::Files);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no metafiles in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // Filled in the order of names, so files[i] holds the content of names[i]; the table below
    // relies on that to label its rows.
    QList<QByteArray> files;
    for (const QString& n : names) {
        QFile f(dir.filePath(n));
        f.open(QIODevice::ReadOnly);
        files << f.readAll();
    }

    mf::helpers::WorkerPool::Config config = MetafileClient::defaultConfig();
    config.helperPath = qEnvironmentVariableIsSet("MF_WMF_HELPER") ? qEnvironmentVariable("MF_WMF_HELPER")
                                                                   : QStringLiteral(MF_BENCH_HELPER);
    const auto choice = std::make_shared<mf::helpers::SandboxChoice>();
    MetafileClient pool(config, choice);
    const auto budget = std::chrono::milliseconds(2500);
    // Untimed, so that starting the helper does not count in the first row of the table.
    pool.render(files.first(), QSize(25, 25)); // start one helper
    std::printf("helper: %s (sandbox: %s)\n\n", qPrintable(config.helperPath),
                mf::helpers::sandboxName(pool.pool().sandbox()));

    std::printf("%-16s %-9s %12s %12s %7s\n", "file", "size", "in-process", "helper", "ratio");
    const int reps = 5;
    for (int i = 0; i < files.size(); ++i) {
        // The default QSize() is invalid, so isEmpty() is true for it and the row is labelled
        // "natural".
        for (const QSize size : {QSize(25, 25), QSize(400, 300), QSize()}) {
            const double local = msPer([&] { WmfRenderer::render(files[i], size, budget); }, reps);
            const double remote = msPer([&] { pool.render(files[i], size); }, reps);
            const QString label = size.isEmpty() ? QStringLiteral("natural")
                                                 : QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            std::printf("%-16s %-9s %9.2f ms %9.2f ms %6.2fx\n", qPrintable(names[i]), qPrintable(label), local, remote,
                        remote / local);
        }
    }

    // A thumbnail build: 50 metafiles at thumbnail size, the builder's way
    // (one after another), then with three workers sharing the warm pool.
    QList<QByteArray> fifty;
    // Wraps round the list: with 12 files, entry 12 is file 0 again. The early return on an empty
    // list keeps the modulo from dividing by zero.
    for (int i = 0; i < 50; ++i)
        fifty << files[i % files.size()];
    const QSize thumb(96, 72);
    QElapsedTimer t;
    t.start();
    for (const QByteArray& b : fifty)
        WmfRenderer::render(b, thumb, budget);
    const double local = t.nsecsElapsed() / 1e6;

    // A second client, so its first timed render cannot use the helper already started through
    // pool.
    MetafileClient cold(config, choice);
    t.restart();
    for (const QByteArray& b : fifty)
        cold.render(b, thumb);
    const double serial = t.nsecsElapsed() / 1e6;

    QThreadPool workers;
    workers.setMaxThreadCount(3);
    t.restart();
    // Blocks until all 50 are rendered, so the elapsed time covers the whole build. Here
    // pool.render is called from several threads at once.
    QtConcurrent::blockingMap(&workers, fifty, [&](const QByteArray& b) { pool.render(b, thumb); });
    const double parallel = t.nsecsElapsed() / 1e6;

    std::printf("\nthumbnail build, 50 metafiles at 96x72:\n");
    std::printf("  in-process, one after another     %8.1f ms\n", local);
    std::printf("  helper, from cold, one at a time  %8.1f ms  %5.2fx\n", serial, serial / local);
    // The baseline is still the one-after-another in-process time, so the ratio mixes the helper's
    // cost with the gain from parallel work: 200 ms against 400 ms prints 0.50x.
    std::printf("  helper, warm pool, 3 workers      %8.1f ms  %5.2fx\n", parallel, parallel / local);
    return 0;
}
