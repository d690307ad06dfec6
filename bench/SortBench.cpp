// Re-sorting the file list: the real main window with a folder of 100,000
// pictures (names with numbers and mixed case, sizes and times all over),
// header clicks through every order. Timed on the window's thread from the
// click to the list repainted, and the longest stretch the event loop could
// not turn (a 1 ms timer's longest gap) over the clicks. Beside it, the same
// sort of the same files with QCollator::compare per comparison (no keys
// made in advance), and a bare std::sort of indices on the precomputed keys
// (no model, no view): the floor. The machine's load is printed with each line.
//
//     build/bench/SortBench [FILES]
//     bench/stall-probe build/bench/SortBench   (the main thread watched from outside)
#include "BenchWindow.h"
#include "WaitListed.h"
#include "browser/LTDirTree.h"
#include "core/AppPaths.h"
#include "core/FileOrder.h"
#include "core/NativePath.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// Lets the event loop run for a while, timers and all.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The orders a person clicks through, each from the one before.
const char* const kOrders[] = {"size ascending", "size descending", "date ascending",
                               "type ascending", "name descending", "name ascending"};

// The same comparison without keys: the collator per comparison.
void sortByCompare(std::vector<mf::FileEntry>& files, const mf::SortOrder& order)
{
    QCollator collator(mf::FileOrder::collationLocale(QLocale()));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    auto names = [&](const mf::FileEntry& a, const mf::FileEntry& b) {
        const int c = collator.compare(mf::displayName(a.name), mf::displayName(b.name));
        return c != 0 ? c : (a.name < b.name ? -1 : (b.name < a.name ? 1 : 0));
    };
    std::sort(files.begin(), files.end(), [&](const mf::FileEntry& a, const mf::FileEntry& b) {
        int c = 0;
        switch (order.column) {
        case mf::SortColumn::Size:
            c = a.size < b.size ? -1 : (b.size < a.size ? 1 : 0);
            break;
        case mf::SortColumn::Date:
            c = a.mtime < b.mtime ? -1 : (b.mtime < a.mtime ? 1 : 0);
            break;
        case mf::SortColumn::Type:
            c = collator.compare(mf::extensionOf(a.name), mf::extensionOf(b.name));
            break;
        case mf::SortColumn::Name:
            break;
        }
        if (c == 0)
            c = names(a, b);
        return order.descending ? c > 0 : c < 0;
    });
}

// A bare std::sort of indices on the keys made in advance.
void sortByKeys(const std::vector<mf::FileEntry>& files, std::vector<int>& index, const mf::FileOrder& order)
{
    std::sort(index.begin(), index.end(), [&](int a, int b) { return order.less(files[a], files[b]); });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir sandbox;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, sandbox.path() + QStringLiteral("/config"));
    mf::AppPaths::setProgramDirForTesting(sandbox.path());
    const QString folder = sandbox.path() + QStringLiteral("/big/");
    QDir().mkpath(folder);
    const char* const words[] = {"Wallpaper", "holiday", "IMG_", "Sunset", "scan", "Forest"};
    const char* const exts[] = {".jpg", ".png", ".gif", ".bmp", ".webp"};
    std::mt19937 random(1);
    const QByteArray bytes(4096, 'x');
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1 %2 - %3%4")
                                 .arg(QLatin1String(words[random() % 6]))
                                 .arg(random() % 100000)
                                 .arg(i)
                                 .arg(QLatin1String(exts[random() % 5]));
        const QByteArray path = mf::pathToNative(folder + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return 1;
        const ssize_t written = ::write(fd, bytes.constData(), size_t(random() % 4096));
        ::close(fd);
        const time_t when = time_t(1600000000 + random() % 100000000);
        const utimbuf times{when, when};
        if (written < 0 || ::utime(path.constData(), &times) != 0)
            return 1;
    }

    BenchWindow window;
    mf::frmMain& w = window.w;
    w.findChild<mf::LTDirTree*>(QStringLiteral("LTDirTree"))->setPath(folder);
    waitListed(w);
    auto* list = w.findChild<QTreeView*>(QStringLiteral("lvFiles"));
    list->setFocus();
    w.setCurrentRow(count / 2, true);
    QApplication::processEvents();
    std::printf("folder: %d files listed, %u cores, load %.2f\n", w.files().ListCount(),
                std::thread::hardware_concurrency(), loadAverage());

    // The event loop's longest gap, from a 1 ms timer, while the clicks run.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick > 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    std::vector<double> best(std::size(kOrders), 1e9);
    double longest = 0;
    const double clicksFrom = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < std::size(kOrders); ++i) {
            const mf::SortOrder order = *mf::SortOrder::fromText(QString::fromLatin1(kOrders[i]));
            probe.start();
            runFor(30);
            lastTick = 0;
            longestGap = 0;
            runFor(10);
            // The click, as the header's signal delivers it, then the repaint.
            QElapsedTimer t;
            t.start();
            QMetaObject::invokeMethod(
                &w,
                [&w, list, order, &t, &best, i] {
                    w.chooseOrder(order);
                    list->viewport()->repaint();
                    best[i] = std::min(best[i], t.nsecsElapsed() / 1e6);
                },
                Qt::QueuedConnection);
            runFor(100);
            probe.stop();
            longest = std::max(longest, longestGap / 1e6);
            if (w.fileOrder() != order || w.files().ListCount() != count)
                std::printf("unexpected state after %s\n", kOrders[i]);
        }
    }

    // The span of the clicks, for bench/stall-probe to watch from outside.
    std::printf("probe-window: %.3f %.3f\n", clicksFrom, QDateTime::currentMSecsSinceEpoch() / 1000.0);

    // The peers, on the same files, from the same starting orders.
    std::vector<mf::FileEntry> files(w.files().entries().begin(), w.files().entries().end());
    std::vector<double> bestCompare(std::size(kOrders), 1e9);
    std::vector<double> bestKeys(std::size(kOrders), 1e9);
    for (int round = 0; round < 3; ++round) {
        std::vector<mf::FileEntry> byCompare = files;
        mf::FileOrder(mf::SortOrder{}).sort(byCompare);
        std::vector<mf::FileEntry> byKeys = byCompare;
        std::vector<int> index(byKeys.size());
        for (std::size_t i = 0; i < index.size(); ++i)
            index[i] = int(i);
        for (std::size_t i = 0; i < std::size(kOrders); ++i) {
            const mf::SortOrder order = *mf::SortOrder::fromText(QString::fromLatin1(kOrders[i]));
            QElapsedTimer t;
            t.start();
            sortByCompare(byCompare, order);
            bestCompare[i] = std::min(bestCompare[i], t.nsecsElapsed() / 1e6);
            const mf::FileOrder keyed(order);
            t.restart();
            sortByKeys(byKeys, index, keyed);
            bestKeys[i] = std::min(bestKeys[i], t.nsecsElapsed() / 1e6);
        }
    }

    std::printf("%-16s %12s %16s %14s\n", "re-sort to", "window (ms)", "compare/cmp (ms)", "bare keys (ms)");
    for (std::size_t i = 0; i < std::size(kOrders); ++i)
        std::printf("%-16s %12.1f %16.1f %14.1f\n", kOrders[i], best[i], bestCompare[i], bestKeys[i]);
    std::printf("longest stall of the event loop over the clicks: %.1f ms (load %.2f)\n", longest, loadAverage());
    std::printf("best of 3 rounds; window: the click's handler to the list repainted, on the window's thread\n");
    return 0;
}
