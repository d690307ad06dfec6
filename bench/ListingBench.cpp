// Folder listing: DirChange on a folder of 100,000 picture-named files and
// 20,000 others, until the list is filled and painted, beside `ls -l` and a
// bare std::filesystem walk + stat + sort over the same folder.
#include "BenchWindow.h"
#include "WaitListed.h"
#include "browser/LTDirTree.h"
#include "core/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

long peakRssKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Seconds to list, stat and sort the folder with no user interface. It keeps every regular file,
// the non-pictures too, and sorts by plain byte order.
double bareWalk(const std::string& dir)
{
    QElapsedTimer t;
    t.start();
    struct Item {
        std::string name;
        off_t size;
        time_t mtime;
    };
    std::vector<Item> items;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        struct stat st;
        // stat follows symbolic links; an entry that cannot be read is left out.
        if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            items.push_back({e.path().filename().string(), st.st_size, st.st_mtime});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return t.nsecsElapsed() / 1e9;
}

// Seconds for a whole `ls -l`, process start included. Its output goes to the null device, so no
// terminal or pipe slows it, and the wait has no time limit.
double lsLong(const QString& dir)
{
    QElapsedTimer t;
    t.start();
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), dir});
    ls.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 100000;
    // 100,000 pictures get 20,000 other files beside them.
    const int others = pictures / 5;

    QTemporaryDir sandbox;
    const QString config = sandbox.path() + QStringLiteral("/config");
    // The settings path and program directory are redirected before the window is built, as
    // QSettings applies a new path only to objects made afterwards.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    mf::AppPaths::setProgramDirForTesting(sandbox.path());
    const QString folder = sandbox.path() + QStringLiteral("/big/");
    QDir().mkpath(folder);
    const char* exts[] = {".jpg", ".gif", ".bmp", ".ico", ".wmf"};
    for (int i = 0; i < pictures; ++i) {
        // Extensions take turns, so number 7 becomes "Picture 000007.bmp" (7 % 5 = 2). The
        // temporary stream closes its file at the end of the statement, so no descriptors pile up.
        std::ofstream(
            QString(folder +
                    QStringLiteral("Picture %1%2").arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(exts[i % 5])))
                .toStdString())
            << "x";
    }
    for (int i = 0; i < others; ++i)
        std::ofstream(QString(folder + QStringLiteral("note %1.txt").arg(i)).toStdString()) << "x";
    std::printf("folder: %d picture files + %d others\n", pictures, others);

    BenchWindow window;
    mf::frmMain& w = window.w;
    // Lets the window's first events run, so that its start-up is part of the memory figure taken
    // next and not of the listing's.
    QApplication::processEvents();
    const long rssBefore = peakRssKb();

    // Warm the page cache for everyone alike.
    lsLong(folder);
    double best = 1e9, bestLs = 1e9, bestWalk = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestLs = std::min(bestLs, lsLong(folder));
        bestWalk = std::min(bestWalk, bareWalk(folder.toStdString()));
        // Goes to the parent folder first, and waits for that listing outside the timed part. From
        // the second round on the tree already stands on the big folder, and setting the same path
        // again would not be a change of folder.
        w.findChild<mf::LTDirTree*>(QStringLiteral("LTDirTree"))->setPath(sandbox.path());
        waitListed(w);
        QElapsedTimer t;
        t.start();
        w.findChild<mf::LTDirTree*>(QStringLiteral("LTDirTree"))->setPath(folder); // DirChange lists the folder
        waitListed(w);                                                             // and fills the list
        // repaint() paints before it returns, where update() would only queue the work and leave
        // it out of the time.
        w.findChild<QTreeView*>(QStringLiteral("lvFiles"))->viewport()->repaint();
        best = std::min(best, t.nsecsElapsed() / 1e9);
        // Only the picture files should be listed, not the text notes. A different count is
        // printed but does not stop the run.
        if (w.files().ListCount() != pictures)
            std::printf("unexpected count %d\n", w.files().ListCount());
    }
    const long rssAfter = peakRssKb();
    std::printf("DirChange + paint : %.3f s\n", best);
    // A ratio above 1 means the window took longer than the tool; each side uses its own best of
    // the three rounds.
    std::printf("ls -l             : %.3f s   (ratio %.2fx)\n", bestLs, best / bestLs);
    std::printf("bare walk+stat+sort: %.3f s   (ratio %.2fx)\n", bestWalk, best / bestWalk);
    std::printf("peak memory: %.1f MiB before listing, %.1f MiB after (%.0f bytes per listed file)\n",
                rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) * 1024.0 / pictures);
    return 0;
}
