// The viewer window over a stand-in for the main window: opening, stepping,
// keys, closing with its settings, the pop-up menu and dragging.
#include "common/FakeWindow.h"
#include "common/TestDecoder.h"

#include "backgrounds/WallpaperCommand.h"
#include "core/MemorySettingsStore.h"
#include "decoder/Decoder.h"
#include "ui/ButtonPictures.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerPicture.h"
#include "viewer/ViewerPrefetch.h"
#include "viewer/frmDisplay.h"

#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace mf;

namespace {

// The viewer's commands over a stand-in for the main window, listing a folder
// of pictures whose widths tell them apart (a.bmp 40, b.bmp 50, c.bmp 60
// pixels wide, ...).
struct Fixture {
    test::Sandbox sandbox;
    test::FakeWindow ctx;
    ViewerCommands cmds{ctx, ctx, test::decoder()};
    test::RecordingMessages& msgs = ctx.msgs;
    test::FakeDesktop& desk = ctx.desk;
    MemorySettingsStore& settings = ctx.store;
    QString folder;

    explicit Fixture(int files = 3)
    {
        folder = sandbox.makeDir(QStringLiteral("pics"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        for (int i = 0; i < files; ++i)
            sandbox.writePicture(QStringLiteral("pics/%1.bmp").arg(QChar('a' + i)), QSize(40 + 10 * i, 30));
        ctx.window.show();
        list();
    }

    // The window lists the folder again.
    void list() { ctx.list(folder); }

    // Opens the viewer on a row with View.
    frmDisplay* view(int row)
    {
        ctx.current = row;
        cmds.View();
        return viewer();
    }

    frmDisplay* viewer() const
    {
        for (frmDisplay* d : ctx.window.findChildren<frmDisplay*>(QStringLiteral("frmDisplay")))
            if (!d->isUnloaded())
                return d;
        return nullptr;
    }
};

// Waits for a step's picture (it may decode on a worker).
bool stepped(frmDisplay* d)
{
    return QTest::qWaitFor([d] { return !d->isLoading(); }, 20000);
}

int shownWidth(frmDisplay* d)
{
    return d->picture().naturalSize().width();
}

QToolButton* button(frmDisplay* d, const char* name)
{
    return d->findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

class TestViewer : public QObject {
    Q_OBJECT
private slots:
    void opensAtTheFileWithButtonsFollowing_data();
    void opensAtTheFileWithButtonsFollowing();
    void stepsThroughTheFolder();
    void backgroundFromThePopUp();
    void stepOverMissingFileKeepsPicture();
    void stepOntoNeighbourShowsAtOnce();
    void neighbourRewrittenAfterPrefetchIsReadAgain();
    void resultForAFormerNeighbourIsNotKept();
    void latestStepWins();
    void singleFileFolder();
    void spaceAndEnterCloseFromAnyControl_data();
    void spaceAndEnterCloseFromAnyControl();
    void arrowAndPageKeysStep();
    void settingsReadAtLoadSavedOnClose();
    void reuseReplacesPicture();
    void showUsesPreviewViewDecodes();
    void viewOfDamagedFile();
    void rightClickOpensPopUpWithoutDrag();
    void largePictureHandPointerAndDrag();
    void tinyPictureWindow();
    void autoFitThroughPopUp();
    void zoomLeavesTheLayoutAndFitRestoresIt();
    void svgDrawnAtTheViewersSize();
    void neighbourReadyAsPainted();
    void transparencyShowsTheWindowColour();
};

void TestViewer::opensAtTheFileWithButtonsFollowing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("next");
    QTest::newRow("first") << 0 << false << true;
    QTest::newRow("middle") << 1 << true << true;
    QTest::newRow("last") << 2 << true << false;
}

void TestViewer::opensAtTheFileWithButtonsFollowing()
{
    QFETCH(int, row);
    Fixture f;
    frmDisplay* d = f.view(row);
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->parentWidget(), &f.ctx.window);
    QCOMPARE(d->windowTitle(), QStringLiteral("Full Size Display"));
    QCOMPARE(int(d->CurrentIndex()), row);
    QCOMPARE(d->FolderPrefix, f.folder);
    QCOMPARE(shownWidth(d), 40 + 10 * row);
    QTEST(button(d, "cmdBack")->isEnabled(), "back");
    QTEST(button(d, "cmdNext")->isEnabled(), "next");
    QCOMPARE(button(d, "cmdBack")->toolTip(), QStringLiteral("Last Picture"));
    QCOMPARE(button(d, "cmdNext")->toolTip(), QStringLiteral("Next Picture"));
}

void TestViewer::stepsThroughTheFolder()
{
    Fixture f(4);
    frmDisplay* d = f.view(1);
    QToolButton* next = button(d, "cmdNext");
    QToolButton* back = button(d, "cmdBack");
    struct Step {
        QToolButton* press;
        int index, width;
        bool back, next;
    };
    const Step steps[] = {
        {next, 2, 60, true, true},  {next, 3, 70, true, false}, // the last entry: Next goes off at once
        {back, 2, 60, true, true},  {back, 1, 50, true, true},
        {back, 0, 40, true, true},  // entry 0 shown, Back still on
        {back, 0, 40, false, true}, // one more press only turns Back off
        {next, 1, 50, true, true},
    };
    for (const Step& s : steps) {
        s.press->click();
        QVERIFY(stepped(d));
        QCOMPARE(int(d->CurrentIndex()), s.index);
        QCOMPARE(shownWidth(d), s.width);
        QCOMPARE(back->isEnabled(), s.back);
        QCOMPARE(next->isEnabled(), s.next);
    }
    // Stepping leaves the main window's selection alone.
    QCOMPARE(f.ctx.currentRow(), 1);
    QVERIFY(f.msgs.shown.isEmpty());
}

// The viewer's pop-up sets the picture it shows now: the one View opened,
// and the one a step reached.
void TestViewer::backgroundFromThePopUp()
{
    Fixture f(3);
    frmDisplay* d = f.view(0);
    for (const int step : {0, 1}) {
        if (step) {
            button(d, "cmdNext")->click();
            QVERIFY(stepped(d));
        }
        d->mnuPicturePopUp_Background->trigger();
        QCOMPARE(f.desk.wallpapers.size(), step + 1);
        const QString copy = f.desk.wallpapers.last();
        QVERIFY(copy.startsWith(WallpaperCommand::backgroundsFolder()));
        QCOMPARE(QImage(copy).width(), shownWidth(d));
        QCOMPARE(copy.section('/', -1), d->shownPath().section('/', -1));
    }
    QVERIFY(f.msgs.shown.isEmpty());
}

void TestViewer::stepOverMissingFileKeepsPicture()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    QVERIFY(QFile::remove(f.folder + QStringLiteral("b.bmp")));
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QCOMPARE(int(d->CurrentIndex()), 1);
    QCOMPARE(shownWidth(d), 40);
    QVERIFY(button(d, "cmdBack")->isEnabled());
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QCOMPARE(shownWidth(d), 60);
    QVERIFY(!button(d, "cmdNext")->isEnabled());
    QVERIFY(f.msgs.shown.isEmpty());
}

// The files either side are decoded ahead (no more than those two held), so
// a step onto one shows it before the event loop turns again.
void TestViewer::stepOntoNeighbourShowsAtOnce()
{
    Fixture f(4);
    frmDisplay* d = f.view(1);
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([d] { return d->prefetch().isIdle(); }));
    QCOMPARE(d->prefetch().heldCount(), 2);
    const struct {
        const char* button;
        int width;
    } steps[] = {{"cmdNext", 60}, {"cmdNext", 70}, {"cmdBack", 60}, {"cmdBack", 50}, {"cmdBack", 40}};
    for (const auto& s : steps) {
        button(d, s.button)->click();
        QVERIFY(!d->isLoading());
        QCOMPARE(shownWidth(d), s.width);
        QVERIFY(QTest::qWaitFor([d] { return d->prefetch().isIdle(); }));
        QVERIFY(d->prefetch().heldCount() <= 2);
    }
    QCOMPARE(d->prefetch().heldCount(), 1); // at the first file only Next has a neighbour
    QVERIFY(f.msgs.shown.isEmpty());
}

// A neighbour rewritten after it was decoded ahead is read again when stepped onto.
void TestViewer::neighbourRewrittenAfterPrefetchIsReadAgain()
{
    Fixture f(3);
    frmDisplay* d = f.view(1);
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([d] { return d->prefetch().isIdle() && d->prefetch().heldCount() == 2; }));
    f.sandbox.writePicture(QStringLiteral("pics/c.bmp"), QSize(90, 30));
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QCOMPARE(shownWidth(d), 90);
}

// A decode that ends after its file stopped being a neighbour is let go, so
// only the current neighbours stay in memory.
void TestViewer::resultForAFormerNeighbourIsNotKept()
{
    test::Sandbox box;
    const QString a = box.writePicture(QStringLiteral("a.bmp"));
    const QString b = box.writePicture(QStringLiteral("b.bmp"));
    ViewerPrefetch prefetch(test::decoder());
    std::atomic<bool> open{false};
    prefetch.setDecodeFunction([&open, a](const QString& path, const QSize&) {
        while (path == a && !open)
            QThread::yieldCurrentThread();
        return test::decoder().decode(path);
    });
    const auto release = qScopeGuard([&open] { open = true; }); // before the prefetch waits for its workers
    prefetch.want({a});
    prefetch.want({b});
    QVERIFY(QTest::qWaitFor([&] { return prefetch.heldCount() == 1; }));
    open = true;
    QVERIFY(QTest::qWaitFor([&] { return prefetch.isIdle(); }));
    QCOMPARE(prefetch.heldCount(), 1);
    QVERIFY(!prefetch.take(a));
    QVERIFY(prefetch.take(b));
}

// A step whose picture is not decoded ahead keeps the old one shown while it
// decodes; a later step wins over it, and the earlier result is dropped.
void TestViewer::latestStepWins()
{
    Fixture f(4);
    frmDisplay* d = f.view(0);
    QVERIFY(d);
    QVERIFY(QTest::qWaitFor([d] { return d->prefetch().isIdle(); }));
    // Nothing more is decoded ahead, and c.bmp decodes only when let go.
    d->prefetch().setDecodeFunction([](const QString&, const QSize&) {
        return DecodeResult(Failure{kFileNotFound, QString()});
    });
    d->prefetch().want({});
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> waiting{0};
        void release()
        {
            {
                std::lock_guard lock(m);
                open = true;
            }
            cv.notify_all();
        }
        ~Gate() { release(); }
    };
    auto gate = std::make_shared<Gate>();
    d->loader().setDecodeFunction([gate](const QString& path, const QSize& box) {
        if (path.endsWith(QLatin1String("c.bmp"))) {
            ++gate->waiting;
            std::unique_lock lock(gate->m);
            gate->cv.wait(lock, [&] { return gate->open; });
        }
        return box.isEmpty() ? test::decoder().decode(path) : test::decoder().decodeFit(path, box);
    });
    QStringList delivered;
    connect(&d->loader(), &PictureLoader::loaded, this, [&](quint64, const QString& path, const DecodeResult&) {
        delivered << path.section(QLatin1Char('/'), -1);
    });
    button(d, "cmdNext")->click(); // b.bmp
    QCOMPARE(shownWidth(d), 40);
    QVERIFY(stepped(d));
    QCOMPARE(shownWidth(d), 50);
    d->prefetch().want({});
    button(d, "cmdNext")->click(); // c.bmp, held back
    QVERIFY(QTest::qWaitFor([&] { return gate->waiting == 1; }));
    button(d, "cmdNext")->click(); // d.bmp
    QVERIFY(QTest::qWaitFor([&] { return d->cursor().shape() == Qt::BusyCursor; }));
    QCOMPARE(shownWidth(d), 50);
    QVERIFY(d->isLoading());
    gate->release();
    QVERIFY(stepped(d));
    QCOMPARE(shownWidth(d), 70);
    QCOMPARE(int(d->CurrentIndex()), 3);
    QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(delivered, (QStringList{"b.bmp", "d.bmp"}));
}

void TestViewer::singleFileFolder()
{
    Fixture f(1);
    frmDisplay* d = f.view(0);
    QToolButton* next = button(d, "cmdNext");
    QToolButton* back = button(d, "cmdBack");
    QVERIFY(!next->isEnabled());
    QVERIFY(!back->isEnabled());
    // Any other key turns both off (they may have come on by stepping).
    next->setEnabled(true);
    back->setEnabled(true);
    button(d, "cmdPrint")->setFocus();
    QTest::keyClick(button(d, "cmdPrint"), Qt::Key_A);
    QVERIFY(!next->isEnabled());
    QVERIFY(!back->isEnabled());
    QVERIFY(f.viewer());
}

void TestViewer::spaceAndEnterCloseFromAnyControl_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    for (const char* focus : {"cmdClose", "cmdNext", "cmdHelp", "Picture2", "frmDisplay"}) {
        QTest::addRow("space on %s", focus) << int(Qt::Key_Space) << QString::fromLatin1(focus);
        QTest::addRow("return on %s", focus) << int(Qt::Key_Return) << QString::fromLatin1(focus);
    }
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << QStringLiteral("cmdBack");
    QTest::newRow("escape on cmdNext") << int(Qt::Key_Escape) << QStringLiteral("cmdNext");
    QTest::newRow("escape on Picture2") << int(Qt::Key_Escape) << QStringLiteral("Picture2");
}

// The arrow and page keys press Back and Next while that button is enabled,
// from whichever control has the focus.
void TestViewer::arrowAndPageKeysStep()
{
    Fixture f;
    frmDisplay* d = f.view(1);
    QToolButton* next = button(d, "cmdNext");
    QToolButton* back = button(d, "cmdBack");
    struct Step {
        Qt::Key key;
        const char* focus;
        int index, width;
        bool back, next;
    };
    const Step steps[] = {
        {Qt::Key_Right, "cmdClose", 2, 60, true, false},
        {Qt::Key_PageDown, "Picture2", 2, 60, true, false}, // Next is off: nothing
        {Qt::Key_Left, "cmdHelp", 1, 50, true, true},
        {Qt::Key_PageUp, "Picture2", 0, 40, true, true},
        {Qt::Key_Left, "cmdNext", 0, 40, false, true}, // as a press of Back at the first entry
        {Qt::Key_Left, "cmdNext", 0, 40, false, true},
        {Qt::Key_PageDown, "cmdClose", 1, 50, true, true},
    };
    for (const Step& s : steps) {
        QTest::keyClick(d->findChild<QWidget*>(QString::fromLatin1(s.focus)), s.key);
        QVERIFY(f.viewer());
        QVERIFY(stepped(d));
        QCOMPARE(int(d->CurrentIndex()), s.index);
        QCOMPARE(shownWidth(d), s.width);
        QCOMPARE(back->isEnabled(), s.back);
        QCOMPARE(next->isEnabled(), s.next);
    }
}

void TestViewer::spaceAndEnterCloseFromAnyControl()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    Fixture f;
    frmDisplay* d = f.view(1);
    QWidget* target = focus == QLatin1String("frmDisplay") ? d : d->findChild<QWidget*>(focus);
    QVERIFY(target);
    int nextClicks = 0;
    connect(button(d, "cmdNext"), &QToolButton::clicked, [&] { ++nextClicks; });
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!f.viewer());
    QCOMPARE(nextClicks, 0); // swallowed: the focused button was not pressed
    QCOMPARE(f.settings.text(QStringLiteral("AutoCenter")), QStringLiteral("True"));
    QCOMPARE(f.settings.text(QStringLiteral("AutoFit")), QStringLiteral("False"));
}

void TestViewer::settingsReadAtLoadSavedOnClose()
{
    Fixture f;
    f.settings.storeText(QStringLiteral("AutoCenter"), QStringLiteral("False"));
    f.settings.storeText(QStringLiteral("AutoFit"), QStringLiteral("True"));
    frmDisplay* d = f.view(0);
    QVERIFY(!d->mnuPicturePopUp_AutoCenter->isChecked());
    QVERIFY(d->mnuPicturePopUp_AutoFit->isChecked());
    d->mnuPicturePopUp_AutoCenter->trigger();
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(d->mnuPicturePopUp_AutoCenter->isChecked());
    QVERIFY(!d->mnuPicturePopUp_AutoFit->isChecked());
    button(d, "cmdClose")->click();
    QCOMPARE(f.settings.text(QStringLiteral("AutoCenter")), QStringLiteral("True"));
    QCOMPARE(f.settings.text(QStringLiteral("AutoFit")), QStringLiteral("False"));
    // The next opening loads afresh: a new window with the saved flags.
    QTRY_VERIFY(f.ctx.window.findChildren<frmDisplay*>().isEmpty());
    frmDisplay* again = f.view(2);
    QVERIFY(again->mnuPicturePopUp_AutoCenter->isChecked());
    QCOMPARE(int(again->CurrentIndex()), 2);
}

void TestViewer::reuseReplacesPicture()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    button(d, "cmdNext")->click();
    QCOMPARE(f.view(2), d);
    QCOMPARE(shownWidth(d), 60);
    QCOMPARE(int(d->CurrentIndex()), 2);
}

void TestViewer::showUsesPreviewViewDecodes()
{
    Fixture f;
    // The preview still holds a.bmp decoded to a small pane (as after b.bmp
    // failed to preview).
    const DecodeResult preview = test::decoder().decodeFit(f.folder + QStringLiteral("a.bmp"), QSize(20, 15));
    QVERIFY(!isError(preview));
    f.ctx.preview = pictureOf(preview);
    f.ctx.previewPath = f.folder + QStringLiteral("a.bmp");
    f.ctx.current = 1;
    f.cmds.Show();
    frmDisplay* d = f.viewer();
    QVERIFY(d);
    QCOMPARE(shownWidth(d), 40);
    // Decoded whole, not the pane-sized preview.
    QCOMPARE(d->picture().image().size(), QSize(40, 30));
    QCOMPARE(int(d->CurrentIndex()), 1);
    // The file it came from is the preview's, for Set As Desktop Background.
    QCOMPARE(d->shownPath(), f.folder + QStringLiteral("a.bmp"));
    f.cmds.View();
    QCOMPARE(f.viewer(), d);
    QCOMPARE(shownWidth(d), 50);
    QCOMPARE(d->shownPath(), f.folder + QStringLiteral("b.bmp"));
}

void TestViewer::viewOfDamagedFile()
{
    Fixture f;
    QFile file(f.folder + QStringLiteral("b.bmp"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    QVERIFY(file.resize(whole.size() * 3 / 5));
    file.close();
    f.ctx.current = 1;
    f.msgs.clear();
    f.cmds.View();
    QVERIFY(!f.viewer());
    QCOMPARE(f.msgs.shown.size(), 1);
    QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Unedpected Error, File May Be Damaged"));
    QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Error:"));
    // A file that is gone: nothing at all.
    f.msgs.clear();
    QVERIFY(QFile::remove(f.folder + QStringLiteral("c.bmp")));
    f.ctx.current = 2;
    f.cmds.View();
    QVERIFY(!f.viewer());
    QVERIFY(f.msgs.shown.isEmpty());
}

void TestViewer::rightClickOpensPopUpWithoutDrag()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    QTest::mouseClick(d->Picture2, Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(d->mnuPicturePopUp->isVisible());
    QVERIFY(!d->layoutTwips().dragging);
    d->mnuPicturePopUp->hide();
    // A double-click on the picture closes the viewer.
    QTest::mouseDClick(d->Picture2, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!f.viewer());
}

void TestViewer::largePictureHandPointerAndDrag()
{
    Fixture f(0);
    f.desk.screen = QSize(800 * 15, 600 * 15);
    f.sandbox.writePicture(QStringLiteral("pics/big.bmp"), QSize(1600, 1200));
    f.list();
    frmDisplay* d = f.view(0);
    QVERIFY(d);
    // Screen wide, screen height - 500 tall.
    QCOMPARE(d->frameGeometry().width(), 800);
    QCOMPARE(d->frameGeometry().height(), qRound((9000 - 500) / 15.0));
    ViewerPicture* pic = d->Picture2;
    QCOMPARE(pic->size(), QSize(1600, 1200));
    QCOMPARE(pic->cursor().shape(), Qt::BitmapCursor);
    const QPoint start = pic->pos();
    QTest::mouseMove(pic, QPoint(400, 300));
    QTest::mousePress(pic, Qt::LeftButton, {}, QPoint(400, 300));
    QCOMPARE(pic->cursor().pixmap().toImage(), ButtonPictures::handCursor(true).pixmap().toImage());
    // Moves come in pairs: one records, the next pans.
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(pic, QPoint(400 - 10 * i, 300 - 10 * i));
    QVERIFY(pic->pos().x() < start.x());
    QVERIFY(pic->pos().y() < start.y());
    QTest::mouseRelease(pic, Qt::LeftButton, {}, pic->mapFromGlobal(QCursor::pos()));
    QVERIFY(!d->layoutTwips().dragging);
    QCOMPARE(pic->cursor().pixmap().toImage(), ButtonPictures::handCursor(false).pixmap().toImage());
}

void TestViewer::tinyPictureWindow()
{
    Fixture f(0);
    f.sandbox.writePicture(QStringLiteral("pics/tiny.bmp"), QSize(40, 40));
    f.list();
    frmDisplay* d = f.view(0);
    QCOMPARE(d->frameGeometry().width(), 233); // 3495 twips
    QCOMPARE(d->height(), qRound(1120 / 15.0));
    QCOMPARE(d->Picture2->pos(), QPoint(0, 0));
    QCOMPARE(d->Picture2->cursor().shape(), Qt::ArrowCursor);
}

void TestViewer::autoFitThroughPopUp()
{
    Fixture f(0);
    f.desk.screen = QSize(800 * 15, 600 * 15);
    f.sandbox.writePicture(QStringLiteral("pics/big1.bmp"), QSize(1600, 1200));
    f.sandbox.writePicture(QStringLiteral("pics/big2.bmp"), QSize(1200, 1600));
    f.list();
    frmDisplay* d = f.view(0);
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(d->mnuPicturePopUp_AutoFit->isChecked());
    const ViewerLayout& s = d->layoutTwips();
    QVERIFY(s.stretch);
    QVERIFY(d->Picture2->height() < 600);
    QVERIFY(qAbs(double(d->Picture2->width()) / d->Picture2->height() - 4.0 / 3) < 0.02);
    // The next picture is fitted at once, to its own proportions.
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QVERIFY(s.stretch);
    QVERIFY(d->Picture2->height() < 600);
    QVERIFY(qAbs(double(d->Picture2->width()) / d->Picture2->height() - 0.75) < 0.02);
    d->mnuPicturePopUp_AutoFit->trigger();
    QCOMPARE(d->Picture2->size(), QSize(1200, 1600));
}

// A zoom keeps the window as it is and a resize keeps the zoom; Fit gives
// back the layout the picture had (Auto Fit's fit here), and Auto Fit
// switched off while zoomed acts as at fit; Fit of a picture larger than the
// window with Auto Fit off shows it whole. A new picture starts at fit.
void TestViewer::zoomLeavesTheLayoutAndFitRestoresIt()
{
    Fixture f(0);
    f.desk.screen = QSize(800 * 15, 600 * 15);
    f.settings.setAutoFit(true);
    f.sandbox.writePicture(QStringLiteral("pics/big1.bmp"), QSize(1600, 1200));
    f.sandbox.writePicture(QStringLiteral("pics/big2.bmp"), QSize(1200, 1600));
    f.list();
    frmDisplay* d = f.view(0);
    QVERIFY(d && d->layoutTwips().stretch);
    const QRect fitted = d->Picture2->geometry();
    const QSize window = d->size();
    // Fit at fit changes nothing.
    d->mnuPicturePopUp_Fit->trigger();
    QVERIFY(d->zoom().atFit());
    QCOMPARE(d->Picture2->geometry(), fitted);
    d->zoomIn(QPointF(10, 10));
    QVERIFY(!d->zoom().atFit());
    QCOMPARE(d->size(), window);
    QCOMPARE(d->Picture2->geometry(), d->viewingArea()->rect());
    QVERIFY(d->Picture2->isZoomed());
    const double scale = d->zoom().scale();
    QVERIFY(scale > double(fitted.width()) / 1600);
    d->mnuPicturePopUp_Fit->trigger();
    QVERIFY(d->zoom().atFit());
    QVERIFY(!d->Picture2->isZoomed());
    QCOMPARE(d->Picture2->geometry(), fitted);
    QCOMPARE(d->size(), window);
    // The user's resizing keeps the zoom.
    d->zoomIn(QPointF(10, 10));
    d->resize(window - QSize(40, 30));
    QCOMPARE(d->zoom().scale(), scale);
    QCOMPARE(d->zoom().viewport(), d->viewingArea()->size());
    QCOMPARE(d->Picture2->geometry(), d->viewingArea()->rect());
    // Auto Fit off from a zoom: the picture at its own size, as at fit.
    d->mnuPicturePopUp_ActualSize->trigger();
    QCOMPARE(d->zoom().scale(), 1.0);
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(d->zoom().atFit());
    QCOMPARE(d->Picture2->size(), QSize(1600, 1200));
    // Fit now shows the whole picture in the window.
    d->mnuPicturePopUp_Fit->trigger();
    QVERIFY(!d->zoom().atFit());
    QCOMPARE(d->zoom().scale(), d->zoom().fitScale());
    QVERIFY(d->zoom().pictureRect().width() <= d->viewingArea()->width());
    QVERIFY(d->zoom().pictureRect().height() <= d->viewingArea()->height());
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QVERIFY(d->zoom().atFit());
    QVERIFY(!d->Picture2->isZoomed());
}

// An SVG larger than the screen is fitted to it and drawn at the size shown
// (in device pixels), not scaled from a drawing at another size: where its
// halves meet stays an edge.
void TestViewer::svgDrawnAtTheViewersSize()
{
    Fixture f(0);
    f.desk.screen = QSize(800 * 15, 600 * 15);
    f.sandbox.writeBytes(QStringLiteral("pics/halves.svg"),
                         "<svg xmlns='http://www.w3.org/2000/svg' width='1600' height='1200'>"
                         "<rect width='800' height='1200' fill='red'/>"
                         "<rect x='800' width='800' height='1200' fill='blue'/></svg>");
    f.list();
    frmDisplay* d = f.view(0);
    QVERIFY(d);
    QVERIFY(d->picture().vectorSource());
    QCOMPARE(d->picture().naturalSize(), QSize(1600, 1200));
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(d->Picture2->height() < 600);
    const QImage shot = d->Picture2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), d->Picture2->size() * d->Picture2->devicePixelRatioF());
    // The halves meet at the middle of the drawing, which falls between two
    // pixels when the width drawn is even: no pixel there blends the two.
    const int seam = shot.width() / 2;
    const int y = shot.height() / 2;
    if (shot.width() % 2 == 0) {
        QCOMPARE(shot.pixel(seam - 1, y), qRgb(255, 0, 0));
        QCOMPARE(shot.pixel(seam, y), qRgb(0, 0, 255));
    }
    QCOMPARE(shot.pixel(2, y), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(shot.width() - 3, y), qRgb(0, 0, 255));
}

// A neighbour decoded ahead comes already as it is painted: at the size the
// rules give it (here fitted to the screen) in device pixels, in the screen's
// format, the very pixels a paint would scale. One made ready under another
// layout (Auto Fit turned off since) is never shown as it was.
void TestViewer::neighbourReadyAsPainted()
{
    Fixture f(0);
    f.desk.screen = QSize(800 * 15, 600 * 15);
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow};
    const QSize sizes[] = {{1600, 1200}, {1200, 1600}, {1600, 1200}, {1000, 1500}};
    for (int i = 0; i < 4; ++i)
        f.sandbox.writePicture(QStringLiteral("pics/big%1.bmp").arg(i), sizes[i], colours[i]);
    f.list();
    frmDisplay* d = f.view(0);
    QVERIFY(d);
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(d->layoutTwips().stretch);
    auto shownColour = [d] {
        const QImage shot = d->Picture2->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    auto idle = [d] { return QTest::qWaitFor([d] { return d->prefetch().isIdle(); }); };

    // Made ready at its own size before Auto Fit: fitted all the same.
    QVERIFY(idle());
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QVERIFY(d->Picture2->height() < 600);
    QCOMPARE(shownColour(), colours[1]);

    QVERIFY(idle());
    button(d, "cmdNext")->click();
    QVERIFY(!d->isLoading());
    const QSize device = (QSizeF(d->Picture2->size()) * d->Picture2->devicePixelRatioF()).toSize();
    QVERIFY(d->Picture2->height() < 600);
    const QImage& ready = d->Picture2->paintedCopy();
    QCOMPARE(ready.size(), device);
    QCOMPARE(ready.format(), QImage::Format_RGB32);
    QCOMPARE(ready, d->picture().rendered(device).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(shownColour(), colours[2]);

    // Made ready fitted; shown now at its own size.
    QVERIFY(idle());
    d->mnuPicturePopUp_AutoFit->trigger();
    QVERIFY(!d->layoutTwips().stretch);
    button(d, "cmdNext")->click();
    QVERIFY(stepped(d));
    QCOMPARE(d->Picture2->size(), sizes[3]);
    QCOMPARE(shownColour(), colours[3]);
}

QTEST_MAIN(TestViewer)

// Transparent parts show the window's colour, as in the preview, never what
// was beneath (a new window's black), at its own size, scaled, and from a
// copy made ready ahead.
void TestViewer::transparencyShowsTheWindowColour()
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, QColor(200, 0, 0, 255));
    ViewerPicture view;
    const QColor window = view.palette().color(QPalette::Window);
    for (const QSize size : {QSize(40, 30), QSize(80, 60)}) {
        for (const bool ready : {false, true}) {
            view.resize(size);
            view.setPicture(Picture(PictureKind::Raster, picture, picture.size()),
                            ready ? picture.scaled(size).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                  : QImage());
            QImage shot(size, QImage::Format_RGB32);
            shot.fill(Qt::black);
            view.render(&shot);
            const QString row =
                QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(ready ? " ready" : "");
            QCOMPARE(shot.pixelColor(size.width() / 8, size.height() / 2), QColor(200, 0, 0));
            QVERIFY2(shot.pixelColor(size.width() * 7 / 8, size.height() / 2) == window, qPrintable(row));
        }
    }
}

#include "tst_viewer.moc"
