// Thumbnail builds driven through the real main window, offscreen.
#include "common/CameraJpeg.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"

#include "browser/FileListModel.h"
#include "browser/LTDirTree.h"
#include "core/AppPaths.h"
#include "core/IniSettingsStore.h"
#include "decoder/Decoder.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QDirIterator>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <utime.h>

using namespace mf;

namespace {

// Holds back the decoding of every file but the named ones until opened, so a
// test can act while a build is known to be in the middle.
struct GateState {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    QStringList passing; // file names decoded at once
    std::atomic<int> started{0};
    std::atomic<int> done{0};

    void waitFor(const QString& path)
    {
        std::unique_lock lock(mutex);
        const QString name = path.section(QLatin1Char('/'), -1);
        cv.wait(lock, [&] { return open || passing.contains(name); });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

// Opens the gate when the test ends, before the window (and its workers) go.
struct Gate {
    std::shared_ptr<GateState> state = std::make_shared<GateState>();
    ~Gate() { state->release(); }
    void install(ThumbnailBuilder& builder, QStringList passing)
    {
        state->passing = std::move(passing);
        builder.setDecodeFunction([s = state](const QString& path, const QSize& size) {
            ++s->started;
            s->waitFor(path);
            DecodeResult r = test::decoder().decodeFit(path, size);
            ++s->done;
            return r;
        });
    }
};

struct Window : test::MainWindowFixture {
    Window()
    {
        open();
        msgs.clear();
    }

    frmMain& operator*() { return *w; }
    frmMain* operator->() { return w.get(); }
    ThumbnailBuilder& builder() { return w->thumbnails(); }
    FileListModel& model() { return w->fileModel(); }

    // A folder of pictures a.bmp, b.bmp, ... each in its own colour.
    QString folder(const QString& name, int count, const QString& ext = QStringLiteral("bmp"))
    {
        const QString dir = sandbox.makeDir(name);
        for (int i = 0; i < count; ++i)
            sandbox.writePicture(name + QLatin1Char('/') + QChar('a' + i) + QLatin1Char('.') + ext, QSize(40, 30),
                                 colour(i));
        return dir;
    }
    static QColor colour(int i) { return QColor::fromHsv((i * 47) % 360, 255, 220); }

    bool enter(const QString& dir) { return test::showFolder(*w, dir) == 0; }
    bool waitForEnd(int ms = 15000)
    {
        return QTest::qWaitFor([this] { return !builder().isRunning(); }, ms);
    }
    bool addShown() const
    {
        return w->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->isVisibleTo(w.get());
    }
    bool stopShown() const
    {
        return w->findChild<QToolButton*>(QStringLiteral("cmdStopAddThumbnails"))->isVisibleTo(w.get());
    }
    QStringList rowNames()
    {
        QStringList out;
        for (int r = 0; r < model().rowCount(); ++r)
            out << model().text(r);
        return out;
    }
    // The picture a row shows in front of its name (none: a null pixmap).
    QPixmap rowPicture(int row)
    {
        const QIcon icon = model().data(model().index(row, 0), Qt::DecorationRole).value<QIcon>();
        return icon.isNull() ? QPixmap() : icon.pixmap(w->imageList().imageSize());
    }
};

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

QColor centre(const QPixmap& pm)
{
    const QImage img = pm.toImage();
    return img.pixelColor(img.width() / 2, img.height() * 3 / 4);
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void buildRebuildsList_data();
    void buildRebuildsList();
    void thumbnailSize_data();
    void thumbnailSize();
    void svgThumbnailsDrawnAtTheirSize();
    void badSizeSetting_data();
    void badSizeSetting();
    void noFilesWarning();
    void damagedPictureGoesOn();
    void nonPictureIsSkipped();
    void hugeFilesStayOnDisk();
    void fileDeletedDuringBuild();
    void stopTiming_data();
    void stopTiming();
    void neverStale_data();
    void neverStale();
    void cachedBuilds();
    void unusableCacheHarmless();
    void scrolledBackThumbnailsReturn();
    void cameraThumbnailsSaveDecodes();
};

void TestThumbnails::buildRebuildsList_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("button") << "button";
    QTest::newRow("menu") << "menu";
    QTest::newRow("always load") << "alwaysLoad";
}

// Item k shows image k of its own file, in File1 order, even when the workers
// finish out of order; each row carries its own size and date.
void TestThumbnails::buildRebuildsList()
{
    QFETCH(QString, trigger);
    Window win;
    const int n = 7;
    const QString dir = win.folder(QStringLiteral("pics"), n);
    // Different sizes so the size column tells the files apart.
    win.sandbox.writePicture(QStringLiteral("pics/b.bmp"), QSize(90, 70), Window::colour(1));
    // The first files finish last: they wait until a later one is done (or,
    // should the look-ahead hold fewer files than that, a while at most).
    struct Order {
        std::mutex mutex;
        std::condition_variable cv;
        bool laterDone = false;
    };
    auto order = std::make_shared<Order>();
    win.builder().setDecodeFunction([order](const QString& path, const QSize& size) {
        if (path.endsWith(QLatin1String("a.bmp")) || path.endsWith(QLatin1String("b.bmp"))) {
            std::unique_lock lock(order->mutex);
            order->cv.wait_for(lock, std::chrono::seconds(5), [&] { return order->laterDone; });
            return test::decoder().decodeFit(path, size);
        }
        DecodeResult r = test::decoder().decodeFit(path, size);
        {
            std::lock_guard lock(order->mutex);
            order->laterDone = true;
        }
        order->cv.notify_all();
        return r;
    });

    QStringList progressTexts;
    bool buttonsSwapped = true;
    connect(&win.builder(), &ThumbnailBuilder::fileApplied, this, [&](int k) {
        QProgressBar* bar = win->findChild<QProgressBar*>(QStringLiteral("prgThumbnails"));
        progressTexts << (bar && bar->isVisibleTo(win.w.get()) ? bar->text() : QString());
        buttonsSwapped = buttonsSwapped && win.stopShown() && !win.addShown();
        // The rows reach the list once a frame: never ahead of the files applied.
        QVERIFY(win.model().rowCount() <= k);
    });

    if (trigger == QLatin1String("alwaysLoad")) {
        win.settings.storeText(QStringLiteral("AlwaysLoad"), QStringLiteral("True"));
        QVERIFY(win.enter(dir));
    } else {
        QVERIFY(win.enter(dir));
        QCOMPARE(win.model().rowCount(), n);
        if (trigger == QLatin1String("button"))
            win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
        else
            win->findChild<QAction*>(QStringLiteral("mnuTools_AddThumbnails"))->trigger();
    }
    QVERIFY(win.builder().isRunning());
    QVERIFY(win.stopShown());
    QVERIFY(win.waitForEnd());

    QCOMPARE(win.rowNames(), (QStringList{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp", "g.bmp"}));
    QCOMPARE(win->imageList().count(), n);
    for (int r = 0; r < n; ++r) {
        QCOMPARE(win.model().row(r).image, r + 1);
        QVERIFY2(near(centre(win.rowPicture(r)), Window::colour(r)), qPrintable(QString::number(r)));
        const FileEntry& e = win->files().entry(r);
        QCOMPARE(win.model().data(win.model().index(r, 1)).toString(), QString::number(e.size));
        QCOMPARE(win.model().data(win.model().index(r, 2)).toString(), FileListModel::dateText(e.mtime));
    }
    QVERIFY(win.model().row(1).file.size != win.model().row(0).file.size);
    QVERIFY(buttonsSwapped);
    QCOMPARE(progressTexts.first(), QStringLiteral("1 of 7"));
    QCOMPARE(progressTexts.last(), QStringLiteral("7 of 7"));
    QVERIFY(!win->findChild<QProgressBar*>(QStringLiteral("prgThumbnails"))->isVisibleTo(win.w.get()));
    QCOMPARE(win->findChild<QLabel*>(QStringLiteral("panel1"))->text(), QStringLiteral("7 File(s)"));
    QVERIFY(win.addShown());
    QVERIFY(!win.stopShown());
    QCOMPARE(win.msgs.beeps, 1);
    QVERIFY(win.msgs.shown.isEmpty());
}

void TestThumbnails::thumbnailSize_data()
{
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("defaults") << QString() << QString() << QSize(25, 25);
    QTest::newRow("40 high 60 wide") << "40"
                                     << "60" << QSize(60, 40);
    QTest::newRow("halves to even") << "40.5"
                                    << "41.5" << QSize(42, 40);
}

// Every picture is stretched to the configured size, whatever its proportions.
void TestThumbnails::thumbnailSize()
{
    QFETCH(QString, height);
    QFETCH(QString, width);
    QFETCH(QSize, expected);
    Window win;
    if (!height.isEmpty())
        win.settings.storeText(QStringLiteral("ThumbHeight"), height);
    if (!width.isEmpty())
        win.settings.storeText(QStringLiteral("ThumbWidth"), width);
    const QString dir = win.sandbox.makeDir(QStringLiteral("mixed"));
    win.sandbox.writePicture(QStringLiteral("mixed/tall.bmp"), QSize(20, 90));
    win.sandbox.writePicture(QStringLiteral("mixed/wide.jpg"), QSize(300, 20));
    win.sandbox.writePicture(QStringLiteral("mixed/square.gif"), QSize(50, 50));
    QVERIFY(win.enter(dir));
    win.builder().AddThumbnailsCommand();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win->imageList().count(), 3);
    QCOMPARE(win->imageList().imageSize(), expected);
    const qreal dpr = win->imageList().devicePixelRatio();
    // Decoded at the screen's density, so they stay sharp.
    QCOMPARE(dpr, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0);
    for (int i = 1; i <= 3; ++i) {
        const QPixmap pm = win->imageList().image(i);
        QCOMPARE(pm.deviceIndependentSize().toSize(), expected);
        QCOMPARE(pm.size(), expected * dpr);
    }
}

// An SVG's thumbnail is drawn at the thumbnail's size, whether the drawing
// is smaller or larger than that: its edges stay sharp (a drawing's own
// pixels stretched would blend the colours where its halves meet).
void TestThumbnails::svgThumbnailsDrawnAtTheirSize()
{
    Window win;
    win.settings.storeText(QStringLiteral("ThumbHeight"), QStringLiteral("40"));
    win.settings.storeText(QStringLiteral("ThumbWidth"), QStringLiteral("60"));
    const QString dir = win.sandbox.makeDir(QStringLiteral("drawings"));
    for (const QSize natural : {QSize(16, 8), QSize(400, 200)})
        win.sandbox.writeBytes(QStringLiteral("drawings/%1.svg").arg(natural.width()),
                               QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                                              "<rect width='50%' height='100%' fill='red'/>"
                                              "<rect x='50%' width='50%' height='100%' fill='blue'/></svg>")
                                   .arg(natural.width())
                                   .arg(natural.height())
                                   .toUtf8());
    QVERIFY(win.enter(dir));
    win.builder().AddThumbnailsCommand();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win->imageList().count(), 2);
    for (int i = 1; i <= 2; ++i) {
        const QImage shown = win->imageList().image(i).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(60, 40) * win->imageList().devicePixelRatio());
        const int seam = shown.width() / 2;
        QCOMPARE(shown.pixel(seam - 1, shown.height() / 2), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(seam, shown.height() / 2), qRgb(0, 0, 255));
    }
}

void TestThumbnails::badSizeSetting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("zero") << "ThumbHeight"
                          << "0"
                          << "Invalid property value"
                          << "Error: 380";
    QTest::newRow("negative") << "ThumbWidth"
                              << "-5"
                              << "Invalid property value"
                              << "Error: 380";
    QTest::newRow("40000") << "ThumbHeight"
                           << "40000"
                           << "Overflow"
                           << "Error: 6";
    QTest::newRow("abc") << "ThumbWidth"
                         << "abc"
                         << "Type mismatch"
                         << "Error: 13";
}

// A size that cannot be used ends the build with its message; no beep, and the
// Add button is back.
void TestThumbnails::badSizeSetting()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    Window win;
    win.settings.storeText(key, value);
    QVERIFY(win.enter(win.folder(QStringLiteral("pics"), 3)));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.msgs.shown.size(), 1);
    QCOMPARE(win.msgs.shown[0].text, text);
    QCOMPARE(win.msgs.shown[0].caption, caption);
    QCOMPARE(win.msgs.shown[0].icon, MsgIcon::Exclamation);
    QCOMPARE(win.msgs.beeps, 0);
    QCOMPARE(win->imageList().count(), 0);
    QVERIFY(!win.stopShown());
    QVERIFY(win.addShown());
    // A good size afterwards builds normally.
    win.settings.storeText(key, QStringLiteral("30"));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win->imageList().count(), 3);
}

void TestThumbnails::noFilesWarning()
{
    Window win;
    QVERIFY(win.enter(win.sandbox.makeDir(QStringLiteral("empty"))));
    win->findChild<QAction*>(QStringLiteral("mnuTools_AddThumbnails"))->trigger();
    QCOMPARE(win.msgs.shown.size(), 1);
    QCOMPARE(win.msgs.shown[0].text, QStringLiteral("No Files To Create Thumbnails For"));
    QCOMPARE(win.msgs.shown[0].caption, QStringLiteral("Warning:"));
    QCOMPARE(win.msgs.shown[0].icon, MsgIcon::Exclamation);
    QVERIFY(!win.builder().isRunning());
    QVERIFY(win.addShown());
    QVERIFY(!win.stopShown());
    QCOMPARE(win.msgs.beeps, 0);
}

// A damaged picture mid-folder: its message, then the build goes on; items keep
// their positional image numbers, and the last number has no image.
void TestThumbnails::damagedPictureGoesOn()
{
    Window win;
    const QString dir = win.folder(QStringLiteral("pics"), 4);
    QFile::remove(dir + QStringLiteral("b.bmp"));
    win.sandbox.writePicture(QStringLiteral("pics/b.jpg"), QSize(200, 150), Qt::blue);
    QFile f(dir + QStringLiteral("b.jpg"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(f.size() / 2));
    f.close();
    const DecodeResult expected = test::decoder().decode(dir + QStringLiteral("b.jpg"));
    QVERIFY(isError(expected));
    QCOMPARE(errorOf(expected).number, int(kDamagedPicture));

    int rowsWhileShown = -1;
    win.msgs.onShow = [&](const test::ShownMessage&) { rowsWhileShown = win.model().rowCount(); };
    QVERIFY(win.enter(dir));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());

    QCOMPARE(win.msgs.shown.size(), 1);
    QCOMPARE(win.msgs.shown[0].text, errorOf(expected).description + QStringLiteral(". File May Be Corrupt."));
    QCOMPARE(win.msgs.shown[0].caption, QStringLiteral("Error: 50003"));
    QCOMPARE(win.msgs.shown[0].icon, MsgIcon::Exclamation);
    QCOMPARE(rowsWhileShown, 1);
    QCOMPARE(win.rowNames(), (QStringList{"a.bmp", "b.jpg", "c.bmp", "d.bmp"}));
    QCOMPARE(win->imageList().count(), 3);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(win.model().row(r).image, r + 1);
    // Item 2 shows image 2, which is c's; item 4 has no image.
    QVERIFY(near(centre(win.rowPicture(1)), Window::colour(2)));
    QVERIFY(win.rowPicture(3).isNull());
    QCOMPARE(win.msgs.beeps, 1);
    QVERIFY(win.addShown());
}

// A text file named .jpg in the middle of a folder: every file stays listed,
// that one without a thumbnail, the later ones get theirs, the build ends
// normally (beep, the Add button back) and one message names the file.
void TestThumbnails::nonPictureIsSkipped()
{
    Window win;
    const QString dir = win.folder(QStringLiteral("pics"), 13);
    QVERIFY(QFile::remove(dir + QStringLiteral("g.bmp")));
    win.sandbox.writeBytes(QStringLiteral("pics/g.jpg"), QByteArray("just some words, not a picture"));
    const DecodeResult expected = test::decoder().decode(dir + QStringLiteral("g.jpg"));
    QVERIFY(isError(expected));
    QCOMPARE(errorOf(expected).number, int(kInvalidPicture));

    QVERIFY(win.enter(dir));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.model().rowCount(), 13);
    QCOMPARE(win.rowNames()[6], QStringLiteral("g.jpg"));
    QCOMPARE(win->findChild<QLabel*>(QStringLiteral("panel1"))->text(), QStringLiteral("13 File(s)"));
    QCOMPARE(win->imageList().count(), 12);
    QVERIFY(win.rowPicture(6).isNull());
    for (int r : {0, 5, 7, 12})
        QVERIFY2(near(centre(win.rowPicture(r)), Window::colour(r)), qPrintable(win.rowNames()[r]));
    QVERIFY(win.addShown());
    QVERIFY(!win.stopShown());
    QCOMPARE(win.msgs.beeps, 1);
    QCOMPARE(win.msgs.shown.size(), 1);
    QVERIFY2(win.msgs.shown[0].text.contains(QStringLiteral("g.jpg (") + errorOf(expected).description + ')'),
             qPrintable(win.msgs.shown[0].text));
    QCOMPARE(win.msgs.shown[0].caption, QStringLiteral("Error: 481"));
    QCOMPARE(win.msgs.shown[0].icon, MsgIcon::Exclamation);
}

// Peak resident memory of this process, in bytes.
qint64 peakResident()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return qint64(use.ru_maxrss) * 1024;
}

// Files as large as a hostile folder can make them without using the disk:
// a JPEG's start, then a hole. None of them is ever held in memory whole.
void TestThumbnails::hugeFilesStayOnDisk()
{
    Window win;
    const QString dir = win.folder(QStringLiteral("big"), 1, QStringLiteral("jpg"));
    QByteArray head;
    {
        QBuffer buffer(&head);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImage(64, 48, QImage::Format_RGB32).save(&buffer, "jpeg"));
    }
    head.truncate(head.lastIndexOf("\xff\xda") + 12); // into the first scan, then zeros
    const int cut = 16, huge = 2;
    auto sparse = [&](const QString& name, qint64 size) {
        QFile f(dir + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(head), head.size());
        QVERIFY(f.resize(size));
    };
    for (int i = 0; i < cut; ++i)
        sparse(QStringLiteral("cut%1.jpg").arg(i, 2, 10, QLatin1Char('0')), qint64(300) << 20);
    for (int i = 0; i < huge; ++i)
        sparse(QStringLiteral("huge%1.jpg").arg(i), qint64(2) << 30);

    const qint64 before = peakResident();
    QVERIFY(win.enter(dir));
    QCOMPARE(win.model().rowCount(), 1 + cut + huge);
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd(120000));
    const qint64 grown = peakResident() - before;
    QVERIFY2(grown < (qint64(300) << 20), qPrintable(QStringLiteral("grew by %1 MiB").arg(grown >> 20)));

    // The cut-short files are damaged and the build goes past them; the files
    // over the size limit get no thumbnail and are named together at the end.
    QCOMPARE(win.msgs.shown.size(), cut + 1);
    for (int i = 0; i < cut; ++i)
        QCOMPARE(win.msgs.shown[i].caption, QStringLiteral("Error: 50003"));
    QCOMPARE(win.msgs.shown.last().caption, QStringLiteral("Error: 7"));
    for (int i = 0; i < huge; ++i)
        QVERIFY(win.msgs.shown.last().text.contains(QStringLiteral("huge%1.jpg").arg(i)));
    QCOMPARE(win.model().rowCount(), 1 + cut + huge);
    QVERIFY(!win.rowPicture(0).isNull());
}

// A file removed after the build listed it: its row stays without a thumbnail,
// the build goes on, and the end names it ("File not found").
void TestThumbnails::fileDeletedDuringBuild()
{
    Window win;
    const QString dir = win.folder(QStringLiteral("pics"), 5);
    Gate gate;
    gate.install(win.builder(), {QStringLiteral("a.bmp")});
    QVERIFY(win.enter(dir));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QTRY_COMPARE(win.model().rowCount(), 1);
    QVERIFY(QFile::remove(dir + QStringLiteral("d.bmp")));
    gate.state->release();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.msgs.shown.size(), 1);
    QCOMPARE(win.msgs.shown[0].caption, QStringLiteral("Error: 53"));
    QVERIFY(win.msgs.shown[0].text.contains(QStringLiteral("d.bmp")));
    QCOMPARE(win.rowNames(), (QStringList{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}));
    QVERIFY(win.rowPicture(3).isNull());
    QVERIFY(near(centre(win.rowPicture(4)), Window::colour(4)));
    QCOMPARE(win.msgs.beeps, 1);
    QVERIFY(win.addShown());
}

void TestThumbnails::stopTiming_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("pendingBefore");  // Stop presses before the build
    QTest::addColumn<int>("pressAfterItem"); // 0: none
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<bool>("pendingAfter");
    QTest::newRow("after the first item") << 6 << 0 << 1 << 1 << 1 << false;
    QTest::newRow("after the third item") << 6 << 0 << 3 << 1 << 3 << false;
    QTest::newRow("pressed twice") << 6 << 0 << 2 << 2 << 2 << false;
    QTest::newRow("pending from before") << 6 << 1 << 0 << 0 << 1 << false;
    QTest::newRow("pending, pressed twice before") << 6 << 2 << 0 << 0 << 1 << false;
    QTest::newRow("after the last item") << 6 << 0 << 6 << 1 << 6 << true;
    QTest::newRow("pending, one file") << 1 << 1 << 0 << 0 << 1 << true;
}

// The stop request is seen before the second and later files, cleared by the
// build that sees it, and left pending when no later file comes.
void TestThumbnails::stopTiming()
{
    QFETCH(int, files);
    QFETCH(int, pendingBefore);
    QFETCH(int, pressAfterItem);
    QFETCH(int, presses);
    QFETCH(int, expectedRows);
    QFETCH(bool, pendingAfter);
    Window win;
    QVERIFY(win.enter(win.folder(QStringLiteral("pics"), files)));
    for (int i = 0; i < pendingBefore; ++i)
        win->findChild<QToolButton*>(QStringLiteral("cmdStopAddThumbnails"))->click();
    bool addShownAtOnce = true;
    connect(&win.builder(), &ThumbnailBuilder::fileApplied, this, [&](int k) {
        if (k != pressAfterItem)
            return;
        for (int i = 0; i < presses; ++i)
            win->findChild<QToolButton*>(QStringLiteral("cmdStopAddThumbnails"))->click();
        addShownAtOnce = win.addShown() && !win.stopShown();
    });
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.model().rowCount(), expectedRows);
    QCOMPARE(win.msgs.beeps, 1);
    QVERIFY(addShownAtOnce);
    QVERIFY(win.addShown());
    QVERIFY(!win.stopShown());
    QCOMPARE(win->thumbnails().stopPending(), pendingAfter);
    QCOMPARE(win->findChild<QLabel*>(QStringLiteral("panel1"))->text(),
             QString::number(files) + QStringLiteral(" File(s)"));

    // The next build stops before its second file only if a request was left.
    QObject::disconnect(&win.builder(), &ThumbnailBuilder::fileApplied, this, nullptr);
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.model().rowCount(), pendingAfter ? 1 : files);
    QCOMPARE(win.msgs.beeps, 2);
    QVERIFY(win.addShown());
    QCOMPARE(win->thumbnails().stopPending(), pendingAfter && files == 1);
}

void TestThumbnails::neverStale_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("folder change") << "folder";
    QTest::newRow("folder change with AlwaysLoad") << "folderAlwaysLoad";
    QTest::newRow("filter change") << "filter";
    QTest::newRow("new build request") << "rebuild";
}

// Whatever interrupts a build, none of its results shows up afterwards.
void TestThumbnails::neverStale()
{
    QFETCH(QString, action);
    Window win;
    const QString a = win.folder(QStringLiteral("first"), 8);
    win.sandbox.writeBytes(QStringLiteral("first/z.gif"), test::makeGif(30, 20, Qt::green));
    const QString b = win.sandbox.makeDir(QStringLiteral("second"));
    win.sandbox.writePicture(QStringLiteral("second/p.bmp"), QSize(30, 30), Qt::black);
    win.sandbox.writePicture(QStringLiteral("second/q.bmp"), QSize(30, 30), Qt::black);
    Gate gate;
    gate.install(win.builder(), {QStringLiteral("a.bmp"), QStringLiteral("p.bmp"), QStringLiteral("q.bmp")});
    if (action == QLatin1String("folderAlwaysLoad"))
        win.settings.storeText(QStringLiteral("AlwaysLoad"), QStringLiteral("True"));

    QVERIFY(win.enter(a));
    if (!win.builder().isRunning())
        win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QTRY_COMPARE(win.model().rowCount(), 1);
    QTRY_VERIFY(gate.state->started > 1);

    QStringList expectedRows;
    int expectedImages = 0;
    if (action.startsWith(QLatin1String("folder"))) {
        QVERIFY(win.enter(b));
        expectedRows = QStringList{"p.bmp", "q.bmp"};
        expectedImages = action == QLatin1String("folder") ? 0 : 2;
    } else if (action == QLatin1String("filter")) {
        win->findChild<QAction*>(QStringLiteral("mnuFileTypes_GIF"))->trigger();
        expectedRows = QStringList{"z.gif"};
    } else {
        gate.state->passing << QStringLiteral("b.bmp");
        win->findChild<QAction*>(QStringLiteral("mnuTools_AddThumbnails"))->trigger();
        QVERIFY(win.builder().isRunning());
        QVERIFY(win.model().rowCount() <= 2);
        for (int i = 0; i < 8; ++i)
            expectedRows << QString(QChar('a' + i)) + QStringLiteral(".bmp");
        expectedRows << QStringLiteral("z.gif");
        expectedImages = 9;
    }
    // Let every held-back decode of the interrupted build finish and report.
    gate.state->release();
    QTRY_COMPARE(gate.state->done.load(), gate.state->started.load());
    QVERIFY(win.waitForEnd());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QCOMPARE(win.rowNames(), expectedRows);
    if (expectedImages == 0) {
        QVERIFY(!win.model().imageList());
        for (int r = 0; r < win.model().rowCount(); ++r)
            QVERIFY(win.rowPicture(r).isNull());
    } else {
        QCOMPARE(win->imageList().count(), expectedImages);
    }
    for (int r = 0; r < expectedImages; ++r)
        QVERIFY(near(centre(win.rowPicture(r)), r < 8 && expectedImages == 9 ? Window::colour(r)
                                                : r == 8                     ? QColor(Qt::green)
                                                                             : QColor(Qt::black)));
    QVERIFY(win.msgs.shown.isEmpty());
    QCOMPARE(win.msgs.beeps, expectedImages ? 1 : 0);
    QVERIFY(win.addShown());
    QVERIFY(!win.stopShown());
    QVERIFY(!win->findChild<QProgressBar*>(QStringLiteral("prgThumbnails"))->isVisibleTo(win.w.get()));
}

// Counts the decodes of a build; the decoder itself runs as usual.
struct CountingDecoder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    void install(ThumbnailBuilder& builder)
    {
        builder.setDecodeFunction([c = calls](const QString& path, const QSize& box) {
            ++*c;
            return test::decoder().decodeFit(path, box);
        });
    }
    int take() { return calls->exchange(0); }
};

QStringList cacheEntries(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size() + 1).section(QLatin1Char('/'), 0, -2);
    out.sort();
    return out;
}

// A second build of a folder reads the desktop's thumbnail cache instead of
// decoding: the same pictures at the list's size, the same error for a damaged
// file. A file changed since is decoded again and its entry replaced.
void TestThumbnails::cachedBuilds()
{
    Window win;
    win.settings.storeText(QStringLiteral("ThumbHeight"), QStringLiteral("40"));
    win.settings.storeText(QStringLiteral("ThumbWidth"), QStringLiteral("60"));
    const QString dir = win.sandbox.makeDir(QStringLiteral("pics"));
    win.sandbox.writePicture(QStringLiteral("pics/a.jpg"), QSize(600, 400), Window::colour(0));
    win.sandbox.writePicture(QStringLiteral("pics/b.jpg"), QSize(200, 150), Qt::blue);
    win.sandbox.writePicture(QStringLiteral("pics/c.bmp"), QSize(100, 900), Window::colour(2));
    // Small enough to decode faster than its thumbnail would be read back.
    win.sandbox.writePicture(QStringLiteral("pics/d.bmp"), QSize(160, 120), Window::colour(3));
    {
        QFile f(dir + QStringLiteral("b.jpg"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    CountingDecoder decoder;
    decoder.install(win.builder());
    auto build = [&] {
        win.msgs.clear();
        win.msgs.shown.clear();
        QVERIFY(win.enter(dir));
        win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
        QVERIFY(win.waitForEnd());
        // The cache is written behind the build.
        QTRY_VERIFY(win.builder().cacheWritesDone());
        QCOMPARE(win->imageList().count(), 3);
        QCOMPARE(win.msgs.shown.size(), 1);
        QCOMPARE(win.msgs.shown[0].caption, QStringLiteral("Error: 50003"));
    };

    build();
    QCOMPARE(decoder.take(), 4);
    const QString root = win.sandbox.path() + QStringLiteral(".cache/thumbnails");
    QCOMPARE(cacheEntries(root), (QStringList{"fail/marrowfen-browser-" MF_VERSION, "normal", "normal"}));
    const QString firstText = win.msgs.shown[0].text;
    const QImage a = win->imageList().image(1).toImage();
    const QImage c = win->imageList().image(2).toImage();
    QCOMPARE(a.size(), QSize(60, 40) * win->imageList().devicePixelRatio());

    build();
    QCOMPARE(decoder.take(), 1); // only the small picture
    QCOMPARE(win.msgs.shown[0].text, firstText);
    QCOMPARE(win->imageList().image(1).toImage(), a);
    QCOMPARE(win->imageList().image(2).toImage(), c);

    // Changed: another picture with another time.
    win.sandbox.writePicture(QStringLiteral("pics/c.bmp"), QSize(100, 900), Window::colour(5));
    const QByteArray cPath = QFile::encodeName(dir + QStringLiteral("c.bmp"));
    const utimbuf later{std::time(nullptr) + 100, std::time(nullptr) + 100};
    QCOMPARE(::utime(cPath.constData(), &later), 0);
    build();
    QCOMPARE(decoder.take(), 2);
    QVERIFY(near(centre(win->imageList().image(2)), Window::colour(5)));
    QCOMPARE(win->imageList().image(1).toImage(), a);
    build();
    QCOMPARE(decoder.take(), 1);
    QVERIFY(near(centre(win->imageList().image(2)), Window::colour(5)));
}

// A cache that cannot be written costs only decodes: the builds run as without one.
void TestThumbnails::unusableCacheHarmless()
{
    Window win;
    const QString dir = win.folder(QStringLiteral("pics"), 3);
    // The cache folder cannot be made: a file stands where it would go.
    const QString blocker = win.sandbox.writeBytes(QStringLiteral("blocker"), "not a folder");
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker));
    CountingDecoder decoder;
    decoder.install(win.builder());
    for (int round = 0; round < 2; ++round) {
        QVERIFY(win.enter(dir));
        win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
        QVERIFY(win.waitForEnd());
        QCOMPARE(decoder.take(), 3);
        QCOMPARE(win->imageList().count(), 3);
        QVERIFY(win.msgs.shown.isEmpty());
        for (int r = 0; r < 3; ++r)
            QVERIFY(near(centre(win.rowPicture(r)), Window::colour(r)));
    }
    qputenv("XDG_CACHE_HOME", saved);
}

// The list holds only the thumbnails shown lately (here two): a row scrolled
// back into view, during the build or after it, shows its own thumbnail again,
// made afresh from the file its number came from (past a damaged file, image
// k is the next picture's), while the build goes on to its end undisturbed.
void TestThumbnails::scrolledBackThumbnailsReturn()
{
    Window win;
    win.settings.storeText(QStringLiteral("ThumbHeight"), QStringLiteral("40"));
    win.settings.storeText(QStringLiteral("ThumbWidth"), QStringLiteral("60"));
    const int n = 8;
    const QString dir = win.folder(QStringLiteral("pics"), n);
    QFile::remove(dir + QStringLiteral("c.bmp"));
    win.sandbox.writePicture(QStringLiteral("pics/c.jpg"), QSize(200, 150), Qt::blue);
    QFile f(dir + QStringLiteral("c.jpg"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.resize(f.size() / 2));
    f.close();
    win->imageList().setBudget(qint64(1) << 30, 2);
    // The colour row r shows: its own file's, or past the damaged one, the next's.
    auto expected = [](int r) { return Window::colour(r < 2 ? r : r + 1); };

    QVERIFY(win.enter(dir));
    QPixmap duringBuild;
    connect(&win.builder(), &ThumbnailBuilder::fileApplied, this, [&](int k) {
        if (k == 6)
            duringBuild = win.rowPicture(0); // asks for image 1 again
    });
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(win.rowNames().size(), n);
    QCOMPARE(win->imageList().count(), n - 1);
    QCOMPARE(win.msgs.beeps, 1);
    QCOMPARE(win.msgs.shown.size(), 1); // the damaged file's message, once
    // Let go while later ones were made: a blank of the list's size meanwhile.
    QCOMPARE(duringBuild.deviceIndependentSize().toSize(), QSize(60, 40));
    QVERIFY(!near(centre(duringBuild), expected(0)));
    QVERIFY(win->imageList().heldCount() <= 2);

    for (int pass = 0; pass < 2; ++pass) {
        for (int r = n - 2; r >= 0; --r)
            QTRY_VERIFY2(near(centre(win.rowPicture(r)), expected(r)), qPrintable(QString::number(r)));
        QVERIFY(win->imageList().heldCount() <= 2);
    }
    // The row past the last image still has none.
    QVERIFY(win.rowPicture(n - 1).isNull());
}

// A camera JPEG's own thumbnail, as large as the list's, is shown without
// decoding the picture; one left from before the picture was resized is not:
// the row shows the picture as decoded.
void TestThumbnails::cameraThumbnailsSaveDecodes()
{
    Window win;
    win.settings.storeText(QStringLiteral("ThumbHeight"), QStringLiteral("40"));
    win.settings.storeText(QStringLiteral("ThumbWidth"), QStringLiteral("60"));
    const QString dir = win.sandbox.makeDir(QStringLiteral("camera"));
    auto solid = [](QSize size, QColor c) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    test::CameraExif own{solid(QSize(150, 100), Window::colour(0)), 1, QSize(900, 600), 0, {}};
    win.sandbox.writeBytes(QStringLiteral("camera/a.jpg"),
                           test::cameraJpeg(solid(QSize(900, 600), Window::colour(0)), own));
    test::CameraExif stale{solid(QSize(150, 100), Qt::black), 1, QSize(1800, 1200), 0, {}};
    win.sandbox.writeBytes(QStringLiteral("camera/b.jpg"),
                           test::cameraJpeg(solid(QSize(900, 600), Window::colour(1)), stale));
    win.sandbox.writePicture(QStringLiteral("camera/c.jpg"), QSize(900, 600), Window::colour(2));
    CountingDecoder decoder;
    decoder.install(win.builder());
    QVERIFY(win.enter(dir));
    win->findChild<QToolButton*>(QStringLiteral("cmdAddThumbnails"))->click();
    QVERIFY(win.waitForEnd());
    QCOMPARE(decoder.take(), 2);
    QCOMPARE(win->imageList().count(), 3);
    for (int r = 0; r < 3; ++r)
        QVERIFY2(near(centre(win.rowPicture(r)), Window::colour(r)), qPrintable(QString::number(r)));
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
