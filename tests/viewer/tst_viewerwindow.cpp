// The viewer through the real main window: opened by a double-click on the
// preview, the main window's Help menu from the viewer's button, and the
// settings left alone when the program ends.
#include "common/DecodeWorkers.h"
#include "common/MainWindowFixture.h"

#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/IniSettingsStore.h"
#include "decoder/animation/AnimationPlayer.h"
#include "mainwindow/frmMain.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <csignal>

#include <unistd.h>

using namespace mf;

namespace {

// A main window over a folder of pictures whose widths tell them apart
// (a.bmp 40, b.bmp 50, c.bmp 60 pixels wide, ...).
struct Fixture : test::MainWindowFixture {
    QString folder;

    explicit Fixture(int files = 3)
    {
        folder = sandbox.makeDir(QStringLiteral("pics"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        for (int i = 0; i < files; ++i)
            sandbox.writePicture(QStringLiteral("pics/%1.bmp").arg(QChar('a' + i)), QSize(40 + 10 * i, 30));
        open();
        test::showFolder(*w, folder);
    }

    // Opens the viewer on a row with the View button.
    frmDisplay* view(int row)
    {
        w->setCurrentRow(row, true);
        w->PreviewFile();
        if (!mf::test::previewSettled(*w))
            return nullptr;
        w->findChild<QToolButton*>(QStringLiteral("cmdView"))->click();
        return viewer();
    }

    frmDisplay* viewer() const
    {
        for (frmDisplay* d : w->findChildren<frmDisplay*>(QStringLiteral("frmDisplay")))
            if (!d->isUnloaded())
                return d;
        return nullptr;
    }
};

int shownWidth(frmDisplay* d)
{
    return d->picture().naturalSize().width();
}

bool stepped(frmDisplay* d)
{
    return QTest::qWaitFor([d] { return !d->isLoading(); }, 20000);
}

QToolButton* button(frmDisplay* d, const char* name)
{
    return d->findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

class TestViewerWindow : public QObject {
    Q_OBJECT
private slots:
    void programEndDoesNotSave();
    void doubleClickOnPreviewOpens();
    void helpPopsMainHelpMenu();
    void animatedGifPlaysAndPausesWithP();
    void previewSaysWhyAnAnimationStopped();
};

void TestViewerWindow::programEndDoesNotSave()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    d->mnuPicturePopUp_AutoCenter->trigger();
    f.w->close(); // the main window's own unload; the viewer is not unloaded
    f.w.reset();  // the program ends and takes the viewer with it
    QSettings store(f.settings.filePath(), QSettings::IniFormat);
    QVERIFY(!store.contains(QStringLiteral("Settings/AutoCenter")));
}

void TestViewerWindow::doubleClickOnPreviewOpens()
{
    Fixture f;
    f.w->setCurrentRow(2, true);
    QVERIFY(!f.w->findChild<QToolButton*>(QStringLiteral("cmdView"))->isEnabled());
    QTest::mouseDClick(control<PreviewPane>(*f.w, "imgImage"), Qt::LeftButton);
    QVERIFY(f.viewer());
    QCOMPARE(shownWidth(f.viewer()), 60);
}

void TestViewerWindow::helpPopsMainHelpMenu()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    d->mnuPicturePopUp_AutoCenter->trigger(); // off, so the window stays put
    d->move(100, 100);
    QToolButton* help = button(d, "cmdHelp");
    QCOMPARE(help->toolTip(), QStringLiteral("Help"));
    help->click();
    QTRY_VERIFY(control<QMenu>(*f.w, "mnuHelp")->isVisible());
    const QPoint corner = d->mapToGlobal(help->geometry().bottomRight() + QPoint(1, 1));
    const QRect menu = control<QMenu>(*f.w, "mnuHelp")->geometry();
    QCOMPARE(menu.top(), corner.y());
    QCOMPARE(menu.right() + 1, corner.x());
    control<QMenu>(*f.w, "mnuHelp")->hide();
}

// An animated GIF (made by ImageMagick) plays in the preview and the viewer at
// its canvas size; P pauses it on its frame and goes on; a step onto a still
// picture stops it.
void TestViewerWindow::animatedGifPlaysAndPausesWithP()
{
    if (QStandardPaths::findExecutable("convert").isEmpty())
        QSKIP("ImageMagick is not installed");
    Fixture f(2);
    QProcess magick;
    magick.start("convert",
                 {"-delay", "4", "-size", "30x20", "xc:red", "xc:lime", "xc:blue", "-loop", "0", f.folder + "c.gif"});
    QVERIFY(magick.waitForFinished(30000) && magick.exitCode() == 0);
    control<QAction>(*f.w, "mnuEditRefresh")->trigger();
    test::listed(*f.w);
    PreviewPane* preview = f.w->findChild<PreviewPane*>();
    QVERIFY(preview);
    frmDisplay* d = f.view(2);
    QVERIFY(d);
    QTRY_VERIFY(preview->animation().isAnimating());
    QCOMPARE(d->picture().naturalSize(), QSize(30, 20));
    QTRY_VERIFY(d->animation().isAnimating());
    QAction* pause = d->findChild<QAction*>("mnuPicturePopUp_Pause");
    QVERIFY(pause && pause->isEnabled());
    // Frames follow one another on the picture control, at the canvas size.
    QSet<QRgb> seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen << d->Picture2->picture().image().pixel(5, 5), seen.size() == 3), 5000);
    QCOMPARE(d->Picture2->size(), QSize(30, 20));

    QTest::keyClick(d->Picture2, Qt::Key_P);
    QVERIFY(d->animation().isPaused());
    QVERIFY(pause->isChecked());
    const QRgb held = d->Picture2->picture().image().pixel(5, 5);
    // The preview plays the same file on: its five frames are the time in
    // which the viewer's would have moved.
    QSignalSpy previewShown(&preview->animation(), &AnimationPlayer::frameShown);
    QTRY_VERIFY(previewShown.size() >= 5);
    QCOMPARE(d->Picture2->picture().image().pixel(5, 5), held);
    QTest::keyClick(d->Picture2, Qt::Key_P);
    QVERIFY(!d->animation().isPaused());
    QTRY_VERIFY(d->Picture2->picture().image().pixel(5, 5) != held);
    QVERIFY(!d->isUnloaded()); // P is not a closing key

    button(d, "cmdBack")->click();
    QVERIFY(stepped(d));
    QCOMPARE(shownWidth(d), 50);
    QTRY_VERIFY(!d->animation().isAnimating());
    QVERIFY(!pause->isEnabled());
}

// The preview's animation losing its worker part way: the pane goes back to
// the first frame and says why across its foot; the next picture clears it.
void TestViewerWindow::previewSaysWhyAnAnimationStopped()
{
    if (QStandardPaths::findExecutable("convert").isEmpty())
        QSKIP("ImageMagick is not installed");
    Fixture f(2);
    QStringList args{"-delay", "2", "-size", "30x20"};
    for (int i = 0; i < 12; ++i)
        args << QStringList{"xc:red", "xc:lime", "xc:blue"}[i % 3];
    QProcess magick;
    magick.start("convert", args << "-loop"
                                 << "0" << f.folder + "c.gif");
    QVERIFY(magick.waitForFinished(30000) && magick.exitCode() == 0);
    control<QAction>(*f.w, "mnuEditRefresh")->trigger();
    test::listed(*f.w);
    PreviewPane* preview = f.w->findChild<PreviewPane*>();
    QVERIFY(preview);
    // A worker of the test's own, holding a few frames at a time, so it is
    // asked again while the animation plays.
    auto service = test::oneWorker(std::chrono::milliseconds(1500));
    preview->animation().setService(service.get());
    preview->animation().setBudget(4 * 30 * 20 * 4);
    f.w->setCurrentRow(2, true);
    f.w->PreviewFile();
    QTRY_VERIFY(preview->animation().isAnimating());
    QVERIFY(preview->stopped().isEmpty());
    const int pid = service->framesPool().pids().front();
    const int worker = test::onlyFramesWorker(*service);
    QVERIFY(worker > 0);
    QCOMPARE(::kill(worker, SIGSTOP), 0);
    QTRY_VERIFY(service->framesPool().busyPids() == std::vector<int>{pid});
    QCOMPARE(::kill(worker, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!preview->stopped().isEmpty(), 5000);
    QVERIFY2(preview->stopped().contains("its decoder stopped"), qPrintable(preview->stopped()));
    QCOMPARE(preview->toolTip(), preview->stopped());
    QVERIFY(!preview->animation().isAnimating());
    // Shown: the first frame (red), and the reason at the foot.
    preview->resize(120, 100);
    const QImage shot = preview->grab().toImage();
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    QVERIFY2(middle.red() > 200 && middle.green() < 60, qPrintable(middle.name()));
    const QColor foot = shot.pixelColor(shot.width() / 2, shot.height() - 4);
    QVERIFY2(foot != middle, qPrintable(foot.name()));

    f.w->setCurrentRow(0, true);
    f.w->PreviewFile();
    QTRY_COMPARE(preview->sourcePath(), f.folder + "a.bmp");
    QVERIFY(preview->stopped().isEmpty());
    QVERIFY(preview->toolTip().isEmpty());
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"
