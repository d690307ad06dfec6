#include "backgrounds/RotationCommands.h"
#include "backgrounds/RotationState.h"
#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "browser/SplitterHandle.h"
#include "common/HeldMount.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "core/AppPaths.h"
#include "core/IniSettingsStore.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuBarMnemonics.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace mf;

namespace {

// A main window over a sandbox: the program's folder is the sandbox, which has
// a folder of pictures.
struct Fixture : test::MainWindowFixture {
    test::Sandbox& sb = sandbox;
    // Ends with a slash: the tests append file names to it directly and compare it with the
    // window's current folder.
    QString pics;

    // The base is built before the members, so the sandbox that sb refers to exists by the time
    // the pictures are written. The name prog is the program folder's, which the tests meet again
    // as the folder of a first start.
    Fixture() : MainWindowFixture("prog")
    {
        pics = sb.makeDir("pics");
        // The three differ in size and colour, so a test can tell from the pane which one it got:
        // 30 x 30 and green can only be b.bmp.
        sb.writePicture("pics/a.jpg", QSize(64, 48), Qt::red);
        sb.writePicture("pics/b.bmp", QSize(30, 30), Qt::green);
        sb.writePicture("pics/c.gif", QSize(20, 10), Qt::blue);
    }

    void go(const QString& folder) { QCOMPARE(test::showFolder(*w, folder), 0); }
    QSettings store() const { return QSettings(sandbox.settingsFile(), QSettings::IniFormat); }
};

// Tells whether a row is highlighted, which is not the same as being current: after a folder is
// listed, row 0 is current with no highlight.
bool rowSelected(frmMain& w, int row)
{
    return w.findChild<QTreeView*>("lvFiles")->selectionModel()->isRowSelected(row, QModelIndex());
}

using test::rowTexts;

} // namespace

class tst_mainwindow : public QObject {
    Q_OBJECT
private slots:
    void controlsAndMenusAtStart();
    void firstStartAndClose();
    void firstStartFolder_data();
    void firstStartFolder();
    void secondStartKeepsCategories();
    void maximisedWindowSavesItsNormalRectangle();
    void badSettingsFallBack_data();
    void badSettingsFallBack();
    void deletedLastDir();
    void lastDirKeepsBytes_data();
    void lastDirKeepsBytes();
    void dirChangeListsFolder();
    void refreshListsFolderAgain();
    void emptyFolderKeepsStepButtons();
    void alwaysLoadListsTheFolderOnce();
    void missingFolderRefused();
    void fileTypesToggling();
    void heldMountKeepsWindowAnswering();
    void openAtStartMakesThePictureCurrent();
    void heldMountFolderOpensInTheTree();
    void lastFolderOnHeldMountDoesNotHoldTheStart();
    void previewAndEnabledState();
    void previewFailures();
    void previewLatestWins_data();
    void previewLatestWins();
    void upAndDown();
    void keysPreviewWhetherOrNotActive();
    void categoryKeysOpenWhetherOrNotActive();
    void sharedAccessKeysTakeTurns_data();
    void sharedAccessKeysTakeTurns();
    void altTOpensFileTypesThenTools();
    void accessKeysUniqueInEveryMenu();
    void rotationItemsFollowTheSetUp();
    void rightClickOpensPopupWithoutMovingCurrent();
    void screenReaderReadsLabelsAndPopUps();
    void longFolderElidedInTheMiddle();
    void screenReaderReadsFolderTreeRows();
    void minimumSizeSpringsBack();
    void splitterDragLaysOutAtRelease();
};

void tst_mainwindow::controlsAndMenusAtStart()
{
    Fixture f;
    frmMain w(f.msgs, f.desk, f.settings, f.picker, test::decoder());
    w.setEndsProgramOnClose(false);
    struct B {
        const char* name;
        const char* tip;
        bool enabled;
    };
    const B buttons[] = {{"cmdExit", "Exit", true},
                         {"cmdView", "View", false},
                         {"cmdDelete", "Deletes The Selected File", false},
                         {"cmdAddThumbnails", "Add Thumbnails", true},
                         {"cmdConfigureThumbnails", "Settings", true},
                         {"cmdUp", "Select The Previous File", false},
                         {"cmdDown", "Select The Next File", false},
                         {"cmdHelp", "Help", true}};
    for (const B& b : buttons) {
        auto* btn = w.findChild<QToolButton*>(b.name);
        QVERIFY2(btn, b.name);
        QCOMPARE(btn->toolTip(), QString(b.tip));
        QCOMPARE(btn->isEnabled(), b.enabled);
        QVERIFY(!btn->accessibleName().isEmpty());
    }
    QVERIFY(w.findChild<QToolButton*>("cmdStopAddThumbnails")->isHidden());
    QVERIFY(w.findChild<QListWidget*>("lvCategories")->isHidden());
    auto* lv = w.findChild<QTreeView*>("lvFiles");
    QCOMPARE(lv->model()->headerData(0, Qt::Horizontal).toString(), QString("File Name"));
    QCOMPARE(lv->model()->headerData(2, Qt::Horizontal).toString(), QString("File Time/Date"));
    QCOMPARE(w.findChild<QLabel*>("panel2")->text(), QString("All Supported Formats "));
    QCOMPARE(w.findChild<QLabel*>("lblTitle")->text(), QString("Contents of:"));
    QVERIFY(w.findChild<QAction*>("mnuFileTypes_All")->isChecked());
    QVERIFY(w.findChild<QAction*>("mnuMode_BrowseSys")->isChecked());
    QCOMPARE(w.findChild<QAction*>("mnuEdit_Delete")->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(w.findChild<QAction*>("mnuHelp_Help")->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(w.findChild<QAction*>("mnuFilePopUp_Show")->text(), QString("&Show In Seperate Window"));
    QCOMPARE(w.findChild<QMenu*>("mnuDirPopUp")->actions().size(), 3);
    QCOMPARE(w.windowTitle(), QString("The Marrowfen Browser"));
}

void tst_mainwindow::firstStartFolder_data()
{
    QTest::addColumn<bool>("samples");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<QString>("opens");
    QTest::newRow("nothing: the program's folder") << false << false << "prog/";
    QTest::newRow("the first sample category") << true << false << "prog/categories/cosmic/";
    QTest::newRow("the user's Pictures") << true << true << "home/Pictures/";
}

// A first start from a build tree opens a folder with pictures in it.
void tst_mainwindow::firstStartFolder()
{
    QFETCH(bool, samples);
    QFETCH(bool, pictures);
    Fixture f;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", f.sb.makeDir("home").toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    if (samples) {
        for (const char* name : {"wood", "cosmic"}) {
            f.sb.makeDir(QString("prog/categories/") + name);
            f.sb.writePicture(QString("prog/categories/%1/a.jpg").arg(name));
        }
    }
    if (pictures)
        f.sb.makeDir("home/Pictures");
    frmMain& w = f.open();
    QTEST(w.currentFolder().mid(f.sb.path().size()), "opens");
}

// With nothing stored, the start creates the five default categories and the close writes the
// window's state. The checks fall into two groups: what must be on disk while the window is still
// open, and what must be there after close().
void tst_mainwindow::firstStartAndClose()
{
    Fixture f;
    frmMain& w = f.open();
    QCOMPARE(control<QListWidget>(w, "lvCategories")->count(), 5);
    QCOMPARE(control<QListWidget>(w, "lvCategories")->item(4)->text(), QString("Web Background"));
    // Read before the window closes: the flag is written by the start itself, so a run that never
    // closes normally still counts as the first.
    QCOMPARE(f.store().value("Settings/First").toString(), QString("False"));
    // The tree started at the program's folder.
    QCOMPARE(w.currentFolder(), f.sb.path() + "prog/");
    QCOMPARE(w.splitterLeft(), 2565.0);
    QCOMPARE(w.splitterHTop(), 3000.0);
    f.go(f.pics);
    w.close();
    QSettings s = f.store();
    // Only that the four values read as numbers is checked, not which numbers they are.
    for (const char* k : {"Left", "Top", "Width", "Height"})
        QVERIFY2(toNumber(s.value(QString("Settings/") + k).toString()).has_value(), k);
    // Whole positions are stored without a decimal part: 2565.0 becomes 2565.
    QCOMPARE(s.value("Settings/Splitter").toString(), QString("2565"));
    QCOMPARE(s.value("Settings/SplitterH").toString(), QString("3000"));
    QCOMPARE(s.value("Settings/LastDir").toString(), f.pics);
    QFile cats(f.sb.path() + "prog/categories.ini");
    QVERIFY(cats.open(QIODevice::ReadOnly));
    // The file holds a name and its folder on alternating lines, each ended by CR LF, and the
    // folders have no slash at the end.
    QVERIFY(cats.readAll().startsWith("Cosmic\r\n" + f.sb.path().toUtf8() + "prog/categories/cosmic\r\nMisc\r\n"));
}

// A start that finds First set to False reads the categories file as it stands: the single pair
// written here gives one category, not the five defaults.
void tst_mainwindow::secondStartKeepsCategories()
{
    Fixture f;
    f.settings.storeText("First", "False");
    QFile cats(f.sb.path() + "prog/categories.ini");
    QVERIFY(cats.open(QIODevice::WriteOnly));
    cats.write("Mine\r\n/m\r\n");
    // Closing flushes the text to disk, which has to happen before the window opens and reads the
    // file.
    cats.close();
    frmMain& w = f.open();
    QCOMPARE(control<QListWidget>(w, "lvCategories")->count(), 1);
    QCOMPARE(w.categories().first().Directory, QString("/m"));
}

// Closing a maximised window must store the size it had before, or the next start would open a
// normal window as large as the screen.
void tst_mainwindow::maximisedWindowSavesItsNormalRectangle()
{
    Fixture f;
    frmMain& w = f.open();
    w.resize(520, 500);
    QTRY_COMPARE(w.width(), 520);
    // Taken once the resize has arrived; this is the width the settings must hold at the end.
    const double normalWidth = w.outerRectTwips().width();
    w.showMaximized();
    QTRY_VERIFY(w.isMaximized());
    // Waits for the rectangle itself to change, as the maximised state may be reported earlier.
    // With both widths equal, the last comparison would prove nothing.
    QTRY_VERIFY(w.outerRectTwips().width() != normalWidth);
    w.close();
    QCOMPARE(f.store().value("Settings/Width").toString(), numberText(normalWidth));
}

// One key is spoiled per row while the others keep usable values, so a row shows what that key
// alone changes.
void tst_mainwindow::badSettingsFallBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("Width") << "Width"
                           << "wide";
    QTest::newRow("Left") << "Left"
                          << "";
    QTest::newRow("Splitter") << "Splitter"
                              << "x";
    // A comma is not taken as a decimal point, so this text counts as no number.
    QTest::newRow("SplitterH") << "SplitterH"
                               << "1,5";
    QTest::newRow("First") << "First"
                           << "maybe";
    QTest::newRow("AlwaysLoad") << "AlwaysLoad"
                                << "sometimes";
}

void tst_mainwindow::badSettingsFallBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    Fixture f;
    f.settings.storeText("Left", "1500");
    f.settings.storeText("Top", "1500");
    f.settings.storeText("Width", "9000");
    f.settings.storeText("Height", "7500");
    f.settings.storeText("LastDir", f.pics);
    // Stored last: for Left and Width it replaces the good value from above, and for the other
    // keys it adds one.
    f.settings.storeText(key, value);
    frmMain& w = f.open();
    const QRectF r = w.outerRectTwips();
    if (key == "Width" || key == "Left") {
        QVERIFY(r.width() != 9000.0); // the move was skipped whole
    } else {
        QCOMPARE(r.width(), 9000.0);
        QCOMPARE(r.left(), 1500.0);
    }
    // Without a stored value the splitters start at 2565 and 3000. A value that is not a number
    // leads elsewhere, to 2520 and 5175, and it affects its own splitter alone.
    QCOMPARE(w.splitterLeft(), key == "Splitter" ? 2520.0 : 2565.0);
    QCOMPARE(w.splitterHTop(), key == "SplitterH" ? 5175.0 : 3000.0);
    QCOMPARE(control<QListWidget>(w, "lvCategories")->count(), 5); // "maybe" counts as a first start
    // LastDir stays good in all rows, so the three pictures are listed whichever key is spoiled.
    QCOMPARE(w.fileModel().rowCount(), 3);
}

// The bytes c3 a9 are an e with an acute accent in UTF-8. A lone e9 is that letter in Latin-1 and
// an unfinished sequence in UTF-8, and ff occurs nowhere in valid UTF-8, so the last two names
// cannot be stored as plain text without losing their bytes.
void tst_mainwindow::lastDirKeepsBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("storedAsText");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << true;
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << false;
    QTest::newRow("looks-like-u+fffd") << QByteArray("\xff") << false;
}

// The next start opens the folder the last one closed in, also when its name
// is not UTF-8; a name that is stays readable text in the settings file.
void tst_mainwindow::lastDirKeepsBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, storedAsText);
    Fixture f;
    // pathFromNative carries the raw bytes into a QString in a form that pathToNative can turn
    // back, which the comparisons at the end depend on.
    const QString folder = f.sb.path() + pathFromNative(name) + '/';
    QCOMPARE(native::makeFolder(folder), 0);
    // A folder that shows the same, which the next start must not open instead.
    native::makeFolder(f.sb.path() + displayName(pathFromNative(name)));
    f.open();
    f.go(folder);
    // Closing writes LastDir, so it comes before both the look into the settings file and the
    // second start.
    f.w->close();
    const QVariant stored = f.store().value("Settings/LastDir");
    // A name that is valid UTF-8 is stored as a string; for the others the stored value must have
    // another type.
    QCOMPARE(stored.typeId() == QMetaType::QString, storedAsText);
    if (storedAsText)
        QCOMPARE(stored.toString(), folder);

    frmMain& again = f.open();
    // Compared as bytes, the form the file system knows. Two different names can look alike as
    // displayed text, as the second folder made above shows.
    QCOMPARE(pathToNative(control<LTDirTree>(again, "LTDirTree")->path()), pathToNative(folder));
    QCOMPARE(pathToNative(again.currentFolder()), pathToNative(folder));
}

// A stored folder that is gone does not stop the start: the tree falls back to the home folder.
// homePath() has no slash at its end, while the tree's path has one.
void tst_mainwindow::deletedLastDir()
{
    Fixture f;
    f.settings.storeText("LastDir", f.sb.path() + "gone/");
    frmMain& w = f.open();
    QCOMPARE(control<LTDirTree>(w, "LTDirTree")->path(), QDir::homePath() + "/");
}

void tst_mainwindow::dirChangeListsFolder()
{
    Fixture f;
    // Neither a hidden picture nor a text file may appear in the rows, and neither may count in
    // the status bar's 3 files.
    f.sb.writeBytes("pics/.hidden.jpg", "x");
    f.sb.writeBytes("pics/readme.txt", "x");
    frmMain& w = f.open();
    f.go(f.pics);
    QCOMPARE(w.currentFolder(), f.pics);
    // fullText() is the caption before any shortening; text() may have its middle cut out when the
    // window is narrow.
    QCOMPARE(control<ElidedLabel>(w, "lblTitle")->fullText(), "Contents of: " + f.pics);
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.bmp", "c.gif"}));
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("3 File(s)"));
    // A fresh list has a current row without a highlight. Down can therefore step from it, while
    // View and the Edit commands wait until a file is really chosen.
    QCOMPARE(w.currentRow(), 0);
    QVERIFY(!rowSelected(w, 0));
    QVERIFY(control<QToolButton>(w, "cmdDown")->isEnabled());
    QVERIFY(!control<QToolButton>(w, "cmdView")->isEnabled());
    QVERIFY(!control<QAction>(w, "mnuEdit_CopyTo")->isEnabled());
    // Size column as plain digits from the file.
    QCOMPARE(w.fileModel().data(w.fileModel().index(0, 1)).toString(),
             QString::number(QFileInfo(f.pics + "a.jpg").size()));
}

// Edit > Refresh and F5 list the current folder again, as it is now.
void tst_mainwindow::refreshListsFolderAgain()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    f.sb.writePicture("pics/d.bmp", QSize(8, 8), Qt::black);
    QVERIFY(QFile::remove(f.pics + "a.jpg"));
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.bmp", "c.gif"}));
    control<QAction>(w, "mnuEditRefresh")->trigger();
    test::listed(w);
    QCOMPARE(rowTexts(w), (QStringList{"b.bmp", "c.gif", "d.bmp"}));
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("3 File(s)"));
    QCOMPARE(w.currentFolder(), f.pics);
    f.sb.writePicture("pics/e.bmp", QSize(8, 8), Qt::black);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F5);
    test::listed(w);
    QCOMPARE(rowTexts(w), (QStringList{"b.bmp", "c.gif", "d.bmp", "e.bmp"}));
}

// A folder change with AlwaysLoad reads the folder once: the build takes
// the listing the window has just made (on a slow mount a second read
// doubled the wait).
void tst_mainwindow::alwaysLoadListsTheFolderOnce()
{
    Fixture f;
    f.settings.storeText("AlwaysLoad", "True");
    frmMain& w = f.open();
    int listings = 0;
    QObject::connect(&w.listing(), &FolderListing::finished, [&listings] { ++listings; });
    f.go(f.pics);
    QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnails().isRunning() && w.imageList().count() == 3, 20000);
    QCOMPARE(listings, 1);
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.bmp", "c.gif"}));
}

// An empty folder starts no thumbnail build even with AlwaysLoad on, and it leaves Up and Down
// enabled as the last folder had them, though there is no row to step from.
void tst_mainwindow::emptyFolderKeepsStepButtons()
{
    Fixture f;
    const QString empty = f.sb.makeDir("empty");
    f.settings.storeText("AlwaysLoad", "True");
    frmMain& w = f.open();
    f.go(empty);
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("0 File(s)"));
    QVERIFY(control<QToolButton>(w, "cmdAddThumbnails")->isVisible()); // no build for an empty folder
    QVERIFY(!control<QToolButton>(w, "cmdStopAddThumbnails")->isVisible());
    f.settings.storeText("AlwaysLoad", "False");
    f.go(f.pics);
    // Steps from row 0 to row 1, which enables Up; the empty folder then has an enabled button to
    // leave alone.
    w.cmdDown_Click();
    QVERIFY(control<QToolButton>(w, "cmdUp")->isEnabled());
    f.go(empty);
    QVERIFY(control<QToolButton>(w, "cmdUp")->isEnabled());
    QVERIFY(control<QToolButton>(w, "cmdDown")->isEnabled());
    w.cmdDown_Click(); // no current item: nothing happens
    QCOMPARE(w.currentRow(), -1);
}

void tst_mainwindow::missingFolderRefused()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    QCOMPARE(test::showFolder(w, f.sb.path() + "nope"), 76);
    QCOMPARE(control<LTDirTree>(w, "LTDirTree")->path(), f.pics);
    QCOMPARE(w.fileModel().rowCount(), 3);
}

// A folder on a mount that stops answering: the window goes on answering
// (its menus open) while the folder is read, says it is reading, and shows
// the rows of the listing asked for last once the mount answers again.
// A folder and a picture from the command line: once the folder is listed
// (off the window's thread), the picture is the current row and previewed.
// A folder of a stalled mount opened in the tree: the tree answers at once
// and shows its subfolders when the mount answers again.
void tst_mainwindow::heldMountFolderOpensInTheTree()
{
    Fixture f;
    f.sb.makeDir("pics/sub");
    test::HeldMount mount(f.pics, f.sb.path() + "mnt");
    QVERIFY2(mount.ok(), "the FUSE mount did not come up (scripts/setup --test installs python3-fusepy)");
    frmMain& w = f.open();
    f.go(f.sb.path() + "mnt");
    LTDirTree* tree = control<LTDirTree>(w, "LTDirTree");
    const QModelIndex folder = tree->folderModel()->index(f.sb.path() + "mnt");
    QVERIFY(folder.isValid());
    QVERIFY(!tree->isExpanded(folder));

    mount.hold();
    auto released = qScopeGuard([&] { mount.release(); });
    tree->expand(folder);
    QCOMPARE(tree->folderModel()->rowCount(folder), 0);
    QMenu* file = control<QMenu>(w, "mnuFile");
    file->popup(w.mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(file->isVisible());
    file->close();
    mount.release();
    QTRY_COMPARE(tree->folderModel()->rowCount(folder), 1);
    QCOMPARE(tree->folderModel()->filePath(tree->folderModel()->index(0, 0, folder)), f.sb.path() + "mnt/sub");
}

// The last folder is on a mount that does not answer, and the home folder
// beside it: the start goes on, the window answers, and the folder is shown
// once the mount answers.
void tst_mainwindow::lastFolderOnHeldMountDoesNotHoldTheStart()
{
    Fixture f;
    f.sb.makeDir("pics/sub");
    f.sb.writePicture("pics/sub/e.png", QSize(8, 8), Qt::black);
    test::HeldMount mount(f.pics, f.sb.path() + "mnt");
    QVERIFY2(mount.ok(), "the FUSE mount did not come up (scripts/setup --test installs python3-fusepy)");
    const QString last = f.sb.path() + "mnt/sub/";
    QVERIFY(f.settings.setLastDir(last));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(f.sb.makeDir("home")));
    auto homeBack = qScopeGuard([&] { qputenv("HOME", home); });
    mount.hold();
    auto released = qScopeGuard([&] { mount.release(); });
    f.w = std::make_unique<frmMain>(f.msgs, f.desk, f.settings, f.picker, test::decoder());
    frmMain& w = *f.w;
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    w.Form_Resize();
    w.show();
    QVERIFY(mount.held());
    QVERIFY(w.isListing());
    QMenu* file = control<QMenu>(w, "mnuFile");
    file->popup(w.mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(file->isVisible());
    file->close();

    mount.release();
    QVERIFY(test::listed(w));
    QCOMPARE(control<LTDirTree>(w, "LTDirTree")->path(), last);
    QCOMPARE(rowTexts(w), QStringList{"e.png"});
}

void tst_mainwindow::openAtStartMakesThePictureCurrent()
{
    Fixture f;
    frmMain& w = f.open();
    w.openAtStart(f.pics, "b.bmp");
    QVERIFY(test::listed(w));
    QCOMPARE(w.currentText(), QString("b.bmp"));
    QVERIFY(test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "b.bmp");
}

void tst_mainwindow::heldMountKeepsWindowAnswering()
{
    Fixture f;
    f.sb.writePicture("pics/d.bmp", QSize(8, 8), Qt::black);
    test::HeldMount mount(f.pics, f.sb.path() + "mnt");
    QVERIFY2(mount.ok(), "the FUSE mount did not come up (scripts/setup --test installs python3-fusepy)");
    frmMain& w = f.open();
    f.go(f.sb.path() + "mnt");
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.bmp", "c.gif", "d.bmp"}));
    const QString count = control<QLabel>(w, "panel1")->text();

    mount.hold();
    auto released = qScopeGuard([&] { mount.release(); });
    control<QAction>(w, "mnuFileTypes_GIF")->trigger();
    control<QAction>(w, "mnuFileTypes_BMP")->trigger(); // asked for last
    QVERIFY(w.isListing());
    QCOMPARE(w.fileModel().rowCount(), 0);
    QTRY_COMPARE(control<QLabel>(w, "panel1")->text(), QString("Reading..."));
    QMenu* file = control<QMenu>(w, "mnuFile");
    file->popup(w.mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(file->isVisible());
    file->close();
    QVERIFY(w.isListing());
    // Add Thumbnails while the folder is read: the build waits for its files
    // (no "No Files" warning).
    QSignalSpy built(&w.thumbnails(), &ThumbnailBuilder::finished);
    control<QToolButton>(w, "cmdAddThumbnails")->click();
    QVERIFY(w.isListing());
    QCOMPARE(f.msgs.shown.size(), 0);

    mount.release();
    QVERIFY(built.wait(20000));
    QCOMPARE(control<QLabel>(w, "panel1")->text(), count);
    QCOMPARE(f.msgs.shown.size(), 0);
    QCOMPARE(rowTexts(w), (QStringList{"b.bmp", "d.bmp"}));
    QVERIFY(w.fileModel().row(0).image > 0);
}

void tst_mainwindow::fileTypesToggling()
{
    Fixture f;
    f.sb.writePicture("pics/d.GIF", QSize(5, 5), Qt::black);
    frmMain& w = f.open();
    f.go(f.pics);
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("4 File(s)"));
    control<QAction>(w, "mnuFileTypes_GIF")->trigger();
    test::listed(w);
    QVERIFY(control<QAction>(w, "mnuFileTypes_GIF")->isChecked());
    QVERIFY(!control<QAction>(w, "mnuFileTypes_All")->isChecked());
    QCOMPARE(control<QLabel>(w, "panel2")->text(), QString("*.GIF"));
    QCOMPARE(rowTexts(w), (QStringList{"c.gif", "d.GIF"}));
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("4 File(s)")); // the count waits for a folder change
    control<QAction>(w, "mnuFileTypes_BMP")->trigger();
    test::listed(w);
    QVERIFY(!control<QAction>(w, "mnuFileTypes_GIF")->isChecked());
    QVERIFY(control<QAction>(w, "mnuFileTypes_BMP")->isChecked());
    QCOMPARE(rowTexts(w), (QStringList{"b.bmp"}));
    control<QAction>(w, "mnuFileTypes_BMP")->trigger(); // the checked type again: back to all
    test::listed(w);
    QVERIFY(control<QAction>(w, "mnuFileTypes_All")->isChecked());
    QVERIFY(!control<QAction>(w, "mnuFileTypes_BMP")->isChecked());
    QCOMPARE(control<QLabel>(w, "panel2")->text(), QString("All Supported Formats "));
    QCOMPARE(w.fileModel().rowCount(), 4);
    control<QAction>(w, "mnuFileTypes_All")->trigger(); // already checked: stays checked, refills
    test::listed(w);
    QVERIFY(control<QAction>(w, "mnuFileTypes_All")->isChecked());
    QCOMPARE(w.fileModel().rowCount(), 4);

    // JPEG's other spellings, PNG and WebP: in All Supported and under their own items.
    const QString jpeg = f.sb.writePicture("e.jpeg", QSize(5, 5), Qt::black);
    for (const char* name : {"e.jpeg", "f.JFIF", "g.jpe"})
        QVERIFY(QFile::copy(jpeg, f.pics + name));
    f.sb.writePicture("pics/h.png", QSize(5, 5), Qt::black);
    f.sb.writePicture("pics/i.webp", QSize(5, 5), Qt::black);
    control<QAction>(w, "mnuEditRefresh")->trigger();
    test::listed(w);
    control<QAction>(w, "mnuFileTypes_All")->trigger();
    test::listed(w);
    QCOMPARE(w.fileModel().rowCount(), 9);
    control<QAction>(w, "mnuFileTypes_JPG")->trigger();
    test::listed(w);
    QCOMPARE(control<QLabel>(w, "panel2")->text(), QString("*.JPG"));
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "e.jpeg", "f.JFIF", "g.jpe"}));
    control<QAction>(w, "mnuFileTypes_PNG")->trigger();
    test::listed(w);
    QCOMPARE(control<QLabel>(w, "panel2")->text(), QString("*.PNG"));
    QCOMPARE(rowTexts(w), (QStringList{"h.png"}));
    control<QAction>(w, "mnuFileTypes_WEBP")->trigger();
    test::listed(w);
    QCOMPARE(rowTexts(w), (QStringList{"i.webp"}));
    // SVG, plain and compressed: in All Supported and under its own item.
    f.sb.writeBytes("pics/j.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'/>");
    f.sb.writeBytes("pics/k.SVGZ", QByteArray("\x1f\x8b\x08", 3));
    control<QAction>(w, "mnuFileTypes_All")->trigger();
    test::listed(w);
    QCOMPARE(w.fileModel().rowCount(), 11);
    control<QAction>(w, "mnuFileTypes_SVG")->trigger();
    test::listed(w);
    QCOMPARE(control<QLabel>(w, "panel2")->text(), QString("*.SVG"));
    QCOMPARE(rowTexts(w), (QStringList{"j.svg", "k.SVGZ"}));
    const QList<QAction*> items = control<QMenu>(w, "mnuFileTypes")->actions();
    // The newer formats follow, each its own item, the last just before the separator.
    const QStringList newer{"mnuFileTypes_AVIF", "mnuFileTypes_HEIC", "mnuFileTypes_JXL", "mnuFileTypes_TIFF",
                            "mnuFileTypes_SVG"};
    for (int i = 0; i < newer.size(); ++i)
        QCOMPARE(items.indexOf(w.findChild<QAction*>(newer[i])),
                 items.indexOf(control<QAction>(w, "mnuFileTypes_WEBP")) + 1 + i);
    QCOMPARE(items.indexOf(w.findChild<QAction*>(newer.last())) + 1,
             items.indexOf(w.findChild<QAction*>("mnuFileTypes_Bar1")));
}

void tst_mainwindow::previewAndEnabledState()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    w.setCurrentRow(1, true);
    w.PreviewFile();
    // PreviewFile starts a decode and returns; the pane and the commands are checked once its
    // result has been handled.
    QVERIFY(mf::test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->picture().naturalSize(), QSize(30, 30));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "b.bmp");
    for (QObject* o :
         std::initializer_list<QObject*>{control<QToolButton>(w, "cmdView"), control<QToolButton>(w, "cmdDelete")})
        QVERIFY(static_cast<QWidget*>(o)->isEnabled());
    QVERIFY(control<QAction>(w, "mnuEdit_Delete")->isEnabled() && control<QAction>(w, "mnuEdit_MoveTo")->isEnabled() &&
            control<QAction>(w, "mnuEdit_CopyTo")->isEnabled());
    // A folder change disables them and keeps the preview.
    f.go(f.pics);
    // Choosing the folder that is already current counts as a change too. Other tests use this to
    // switch the commands off without leaving the folder.
    QVERIFY(!control<QToolButton>(w, "cmdView")->isEnabled() && !control<QAction>(w, "mnuEdit_Delete")->isEnabled());
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "b.bmp");
    // The pane shows the picture: its middle is green.
    control<PreviewPane>(w, "imgImage")->resize(200, 100);
    const QImage shot = control<PreviewPane>(w, "imgImage")->grab().toImage();
    // On a 200 x 100 pane the point is (120, 70). A centred picture at its own 30 x 30 would end
    // at 115 and 65, so green here means that the pane has enlarged it to fit.
    const QColor mid = shot.pixelColor(shot.width() / 2 + 20, shot.height() / 2 + 20);
    // Bounds instead of an exact colour leave room for slight changes from scaling.
    QVERIFY2(mid.green() > 200 && mid.red() < 60, qPrintable(mid.name()));
}

void tst_mainwindow::previewFailures()
{
    Fixture f;
    QByteArray broken;
    {
        QFile good(f.pics + "a.jpg");
        QVERIFY(good.open(QIODevice::ReadOnly));
        broken = good.readAll().left(200);
    }
    f.sb.writeBytes("pics/broken.jpg", broken);
    f.sb.writeBytes("pics/text.jpg", "this is not a picture at all");
    frmMain& w = f.open();
    f.go(f.pics); // a.jpg b.bmp broken.jpg c.gif text.jpg
    w.setCurrentRow(0, true);
    w.PreviewFile();
    QVERIFY(mf::test::previewSettled(w));
    f.go(f.pics); // disables View again, keeps the preview
    w.setCurrentRow(2, true);
    w.PreviewFile();
    QVERIFY(mf::test::previewSettled(w));
    QCOMPARE(f.msgs.shown.size(), 1);
    QCOMPARE(f.msgs.shown[0].text, QString("Unedpected Error, File May Be Damaged"));
    QCOMPARE(f.msgs.shown[0].caption, QString("Error:"));
    QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "a.jpg");
    QVERIFY(!control<QToolButton>(w, "cmdView")->isEnabled());
    // Not a picture, and a file that vanished: silent, commands enabled.
    for (const QString& name : {QString("text.jpg"), QString("c.gif")}) {
        f.go(f.pics);
        if (name == "c.gif")
            QFile::remove(f.pics + "c.gif");
        w.setCurrentRow(rowTexts(w).indexOf(name), true);
        w.PreviewFile();
        QVERIFY(mf::test::previewSettled(w));
        QCOMPARE(f.msgs.shown.size(), 1);
        QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "a.jpg");
        QVERIFY(control<QToolButton>(w, "cmdView")->isEnabled() && control<QAction>(w, "mnuEdit_CopyTo")->isEnabled());
    }

    // A metafile that draws nothing is an empty picture: said along the
    // preview's foot, no message.
    const QString empty = test::sharedFixturesDir() + "/wmf-faults-wild/f-empty-metafile.wmf";
    MF_NEED_SHARED_FIXTURES(QFile::exists(empty), "wmf-faults-wild/f-empty-metafile.wmf");
    QVERIFY(QFile::copy(empty, f.pics + "empty.wmf"));
    f.go(f.pics);
    w.setCurrentRow(rowTexts(w).indexOf("empty.wmf"), true);
    w.PreviewFile();
    QVERIFY(mf::test::previewSettled(w));
    auto* pane = control<PreviewPane>(w, "imgImage");
    QCOMPARE(pane->sourcePath(), f.pics + "empty.wmf");
    QCOMPARE(f.msgs.shown.size(), 1);
    const QImage shot = pane->grab().toImage();
    const QRect inside = pane->contentsRect();
    QCOMPARE(shot.pixelColor(inside.center().x(), inside.bottom() - 2), pane->palette().color(QPalette::ToolTipBase));
}

void tst_mainwindow::previewLatestWins_data()
{
    QTest::addColumn<QString>("first");  // asked for first, decoded slowly
    QTest::addColumn<QString>("second"); // asked for while the first decodes
    QTest::addColumn<QString>("shown");  // what the pane shows at the end
    QTest::addColumn<int>("messages");
    QTest::newRow("picture then picture") << "b.bmp"
                                          << "c.gif"
                                          << "c.gif" << 0;
    // The damaged file is overtaken by the second request, so its error is dropped with its result
    // and no message appears.
    QTest::newRow("damaged then picture") << "broken.jpg"
                                          << "c.gif"
                                          << "c.gif" << 0;
    // b.bmp is overtaken and broken.jpg has no picture to give, so the pane ends with a.jpg, which
    // the test loads beforehand.
    QTest::newRow("picture then damaged") << "b.bmp"
                                          << "broken.jpg"
                                          << "a.jpg" << 1;
    // Asking twice for one file is still two requests, and both decodes are counted.
    QTest::newRow("the same file again") << "b.bmp"
                                         << "b.bmp"
                                         << "b.bmp" << 0;
}

// While a preview decodes the window goes on and the pane keeps its picture;
// only the latest request's result is shown, and only its error reported.
void tst_mainwindow::previewLatestWins()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, shown);
    QFETCH(int, messages);
    Fixture f;
    {
        QFile good(f.pics + "a.jpg");
        QVERIFY(good.open(QIODevice::ReadOnly));
        f.sb.writeBytes("pics/broken.jpg", good.readAll().left(200));
    }
    frmMain& w = f.open();
    f.go(f.pics);
    w.setCurrentRow(0, true);
    w.PreviewFile();
    QVERIFY(test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "a.jpg");

    // The first file's decode waits until the test lets it go.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> decodes{0};
    };
    auto gate = std::make_shared<Gate>();
    const QString slow = f.pics + first;
    control<PreviewPane>(w, "imgImage")
        ->loader()
        .setDecodeFunction([gate, slow](const QString& path, const QSize& box) {
            ++gate->decodes;
            if (path == slow) {
                std::unique_lock lock(gate->m);
                gate->cv.wait(lock, [&] { return gate->open; });
            }
            return test::decoder().decodeFit(path, box);
        });
    auto release = [gate] {
        {
            std::lock_guard lock(gate->m);
            gate->open = true;
        }
        gate->cv.notify_all();
    };
    struct Releaser {
        std::function<void()> f;
        ~Releaser() { f(); }
    } releaser{release};

    w.setCurrentRow(rowTexts(w).indexOf(first), true);
    w.PreviewFile();
    QVERIFY(QTest::qWaitFor([&] { return gate->decodes == 1; }));
    w.setCurrentRow(rowTexts(w).indexOf(second), true);
    w.PreviewFile();
    // The window answers meanwhile, with the old picture still shown and,
    // after a while, the busy pointer.
    QVERIFY(QTest::qWaitFor([&] { return w.cursor().shape() == Qt::BusyCursor; }));
    QVERIFY(control<PreviewPane>(w, "imgImage")->isLoading());
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "a.jpg");
    release();
    QVERIFY(test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + shown);
    QCOMPARE(f.msgs.shown.size(), messages);
    if (messages)
        QCOMPARE(f.msgs.shown[0].text, QString("Unedpected Error, File May Be Damaged"));
    QCOMPARE(gate->decodes.load(), 2);
    QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
}

// Walks the list down past its last row and back up past its first. At either end the current row
// stays and the highlight goes, but the buttons differ: Up is disabled on reaching the first row,
// while Down stays enabled on the last.
void tst_mainwindow::upAndDown()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    // Right after a fill item 1 is current: Down goes to item 2 and previews it.
    control<QToolButton>(w, "cmdDown")->click();
    QCOMPARE(w.currentRow(), 1);
    QVERIFY(rowSelected(w, 1));
    QVERIFY(test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "b.bmp");
    QVERIFY(control<QToolButton>(w, "cmdUp")->isEnabled());
    control<QToolButton>(w, "cmdDown")->click();
    control<QToolButton>(w, "cmdDown")->click(); // on the last item: highlight goes, nothing new
    QCOMPARE(w.currentRow(), 2);
    QVERIFY(!rowSelected(w, 2));
    QVERIFY(control<QToolButton>(w, "cmdDown")->isEnabled());
    // Two steps from row 2, which has lost its highlight, lead over row 1 to row 0: stepping
    // starts from the current row, highlighted or not.
    control<QToolButton>(w, "cmdUp")->click();
    control<QToolButton>(w, "cmdUp")->click();
    QCOMPARE(w.currentRow(), 0);
    QVERIFY(test::previewSettled(w));
    QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), f.pics + "a.jpg");
    QVERIFY(!control<QToolButton>(w, "cmdUp")->isEnabled());
    // Called directly, as click() does nothing on a disabled button.
    w.cmdUp_Click(); // on item 1: only the highlight goes
    QCOMPARE(w.currentRow(), 0);
    QVERIFY(!rowSelected(w, 0));
}

// A key that moves the current item previews it, also while the window is not
// the active one (as after a modal box, whose keys still reach the list); the
// program's own moves do not preview.
void tst_mainwindow::keysPreviewWhetherOrNotActive()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    auto* list = control<FileListView>(w, "lvFiles");
    auto* pane = control<PreviewPane>(w, "imgImage");
    QVERIFY(!list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.currentRow(), 1);
    QTRY_COMPARE(pane->sourcePath(), f.pics + "b.bmp");
    QTest::keyClick(list, Qt::Key_End);
    QTRY_COMPARE(pane->sourcePath(), f.pics + "c.gif");
    w.setCurrentRow(0, true);
    QVERIFY(test::previewSettled(w));
    QCOMPARE(pane->sourcePath(), f.pics + "c.gif");
}

// The same in the category list: a key that moves to a category opens it,
// with the window active or not; a move made by the program does not.
void tst_mainwindow::categoryKeysOpenWhetherOrNotActive()
{
    Fixture f;
    f.settings.storeText("First", "False");
    const QString other = f.sb.makeDir("other");
    QFile cats(f.sb.path() + "prog/categories.ini");
    QVERIFY(cats.open(QIODevice::WriteOnly));
    cats.write(("Pics\r\n" + f.pics + "\r\nOther\r\n" + other + "\r\n").toUtf8());
    cats.close();
    frmMain& w = f.open();
    control<QAction>(w, "mnuMode_BrowseCat")->trigger();
    auto* list = control<QListWidget>(w, "lvCategories");
    QTRY_VERIFY(list->isVisible());
    list->setCurrentRow(0);
    QVERIFY(!list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QTRY_COMPARE(w.currentFolder(), other);
    list->setCurrentRow(0);
    QCOMPARE(w.currentFolder(), other);
}

void tst_mainwindow::rightClickOpensPopupWithoutMovingCurrent()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    // Counts the times the menu is about to open, which the press alone must bring about: no
    // release is sent.
    QSignalSpy shown(control<QMenu>(w, "mnuFilePopUp"), &QMenu::aboutToShow);
    // visualRect() is in the viewport's coordinates, so the mouse events go to the viewport and
    // not to the view.
    const QRect row2 = control<FileListView>(w, "lvFiles")->visualRect(w.fileModel().index(2, 0));
    QTest::mousePress(control<FileListView>(w, "lvFiles")->viewport(), Qt::RightButton, {}, row2.center());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(w.currentRow(), 0);
    control<QMenu>(w, "mnuFilePopUp")->hide();
    // Empty space too.
    QTest::mousePress(control<FileListView>(w, "lvFiles")->viewport(), Qt::RightButton, {},
                      QPoint(5, control<FileListView>(w, "lvFiles")->viewport()->height() - 3));
    // The second press lands 3 pixels above the viewport's lower edge, below the three rows, and
    // opens the same menu.
    QCOMPARE(shown.count(), 2);
    control<QMenu>(w, "mnuFilePopUp")->hide();
}

// What a screen reader reads: the labels' current texts, and the two pop-up
// menus, named, as windows of the program while they are open.
void tst_mainwindow::screenReaderReadsLabelsAndPopUps()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    auto name = [](QObject* o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); };
    QCOMPARE(name(control<QLabel>(w, "panel1")), QString("3 File(s)"));
    QCOMPARE(name(control<QLabel>(w, "panel2")), control<QLabel>(w, "panel2")->text());
    QCOMPARE(name(control<ElidedLabel>(w, "lblTitle")), "Contents of: " + f.pics);
    QVERIFY(QFile::remove(f.pics + "a.jpg"));
    control<QAction>(w, "mnuEditRefresh")->trigger();
    test::listed(w);
    QCOMPARE(name(control<QLabel>(w, "panel1")), QString("2 File(s)"));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    const int controls = window->childCount();
    for (QMenu* menu : {control<QMenu>(w, "mnuFilePopUp"), control<QMenu>(w, "mnuDirPopUp")}) {
        QCOMPARE(menu->parentWidget(), &w);
        menu->popup(w.mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
        QCOMPARE(iface->role(), QAccessible::PopupMenu);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        QCOMPARE(window->childCount(), controls + 1);
        QCOMPARE(window->child(window->indexOfChild(iface))->object(), menu);
        QVERIFY(iface->childCount() > 0);
        menu->hide();
        QTRY_COMPARE(window->childCount(), controls);
    }
    QCOMPARE(name(control<QMenu>(w, "mnuFilePopUp")), QString("File commands"));
    QCOMPARE(name(control<QMenu>(w, "mnuDirPopUp")), QString("Folder commands"));
}

namespace {
// Outside the test function because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList accessibilityWarnings;
// Keeps the messages that mention QAccessible and drops the others, so general output is silent
// while it is installed.
void keepAccessibilityWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains("QAccessible"))
        accessibilityWarnings << message;
}
} // namespace

// The folder tree as a screen reader reads it: one item per row as shown, in
// order after the (hidden) header, and the selected row is the current folder,
// counted among the rows as shown, also deep in the tree and after a collapse.
void tst_mainwindow::screenReaderReadsFolderTreeRows()
{
    Fixture f;
    for (const char* d : {"pics/sub1", "pics/sub2", "pics/sub2/inner", "pics/sub3"})
        f.sb.makeDir(d);
    frmMain& w = f.open();
    LTDirTree* tree = control<LTDirTree>(w, "LTDirTree");
    // The list lives as long as the program, so it is emptied before use.
    accessibilityWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepAccessibilityWarnings);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tree);
    QAccessibleTableInterface* table = iface->tableInterface();
    QVERIFY(table);
    // The first stop is two levels below pics and the next ones lie above or below it, so the row
    // numbers shift as branches open and close.
    for (const char* folder : {"pics/sub2/inner", "pics/sub3", "pics/sub1"}) {
        f.go(f.sb.filePath(folder));
        QStringList shown;
        int current = -1;
        // indexBelow() gives the next row as displayed, passing over what is folded away, so this
        // walk is the standard that the reader's rows are held against.
        for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i)) {
            if (i == tree->currentIndex())
                current = int(shown.size());
            shown << i.data().toString();
        }
        QCOMPARE(table->rowCount(), int(shown.size()));
        // One child more than there are rows: child 0 is the header, so child c stands for row c -
        // 1.
        QCOMPARE(iface->childCount(), int(shown.size()) + 1);
        QStringList read;
        for (int c = 1; c < iface->childCount(); ++c) {
            QAccessibleInterface* item = iface->child(c);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::TreeItem);
            QCOMPARE(iface->indexOfChild(item), c);
            QCOMPARE(item->tableCellInterface()->rowIndex(), c - 1);
            read << item->text(QAccessible::Name);
        }
        QCOMPARE(read, shown);
        const QString name = QFileInfo(f.sb.filePath(folder)).fileName();
        // The row is counted over the whole tree as shown. sub3 has a place among the folders in
        // pics, but its row here also counts everything displayed above them.
        QCOMPARE(table->selectedRows(), QList<int>{current});
        QCOMPARE(table->selectedCells().size(), 1);
        QCOMPARE(table->selectedCells().first()->text(QAccessible::Name), name);
        QVERIFY(table->selectedCells().first()->state().selected);
        QCOMPARE(table->cellAt(current, 0)->text(QAccessible::Name), name);
        QVERIFY(table->isRowSelected(current));
    }
    // Restored before the last check, so a failure there is reported through the usual handler.
    qInstallMessageHandler(previous);
    QVERIFY2(accessibilityWarnings.isEmpty(), qPrintable(accessibilityWarnings.join("\n")));
}

// A folder path longer than the caption's room is elided in the middle: its
// start and its last folder show, the whole caption is the tool tip.
void tst_mainwindow::longFolderElidedInTheMiddle()
{
    Fixture f;
    QString deep = "pics";
    // Twelve nested names of 27 or 28 characters with their slashes come to 338 characters, more
    // than the caption has room for.
    for (int i = 0; i < 12; ++i)
        deep += QString("/a-rather-long-folder-name-%1").arg(i);
    const QString folder = f.sb.makeDir(deep);
    frmMain& w = f.open();
    f.go(folder);
    // cleanPath() takes off a slash at the end if there is one, so the expected text ends in
    // exactly one.
    const QString full = "Contents of: " + QDir::cleanPath(folder) + "/";
    QCOMPARE(control<ElidedLabel>(w, "lblTitle")->fullText(), full);
    const QString shown = control<ElidedLabel>(w, "lblTitle")->text();
    // 2026 is the code of the single ellipsis character; three separate dots would not match.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith("Contents of: "));
    // Counting starts at 0, so the deepest of the twelve folders is number 11.
    QVERIFY(shown.endsWith("name-11/"));
    QVERIFY(control<ElidedLabel>(w, "lblTitle")->fontMetrics().horizontalAdvance(shown) <=
            control<ElidedLabel>(w, "lblTitle")->contentsRect().width());
    QCOMPARE(control<ElidedLabel>(w, "lblTitle")->toolTip(), full);
    // A wider window shows more of it.
    w.resize(w.width() + 300, w.height());
    // The label shortens its text again when the new size reaches it, which may take a turn of the
    // event loop.
    QTRY_VERIFY(control<ElidedLabel>(w, "lblTitle")->text().size() > shown.size());
    // A short one shows whole, without a tool tip.
    f.go(f.pics);
    QCOMPARE(control<ElidedLabel>(w, "lblTitle")->text(), "Contents of: " + f.pics);
    QVERIFY(control<ElidedLabel>(w, "lblTitle")->toolTip().isEmpty());
}

// Asks for 100 x 100 pixels and waits for the window to grow back. The limits are in twips and
// apply to the outer rectangle, frame included.
void tst_mainwindow::minimumSizeSpringsBack()
{
    Fixture f;
    frmMain& w = f.open();
    w.resize(100, 100);
    QTRY_VERIFY(w.outerRectTwips().width() >= 6315 && w.outerRectTwips().height() >= 5785);
}

// Dragging moves the splitter's position and shows a marker; the tree and the other controls keep
// their places until the button is released.
void tst_mainwindow::splitterDragLaysOutAtRelease()
{
    Fixture f;
    frmMain& w = f.open();
    const double treeWidth = w.geometryTwips().tree.width;
    QTest::mousePress(control<SplitterHandle>(w, "imgSplitter"), Qt::LeftButton, {}, QPoint(2, 10));
    QVERIFY(w.splitterMoving());
    QVERIFY(control<QWidget>(w, "picSplitter")->isVisible());
    // A move inside a drag: no button has changed, but the left one is held. Its position is
    // relative to the handle, so -1000 asks for a place far beyond the window's left edge.
    QMouseEvent move(QEvent::MouseMove, QPointF(-1000, 10), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(control<SplitterHandle>(w, "imgSplitter"), &move);
    // The position is held at the lower limit of 500 during the drag too, not just at its end.
    QCOMPARE(w.splitterLeft(), 500.0);
    QCOMPARE(w.geometryTwips().tree.width, treeWidth); // not laid out while dragging
    QTest::mouseRelease(control<SplitterHandle>(w, "imgSplitter"), Qt::LeftButton, {}, QPoint(-1000, 10));
    QVERIFY(!w.splitterMoving());
    QVERIFY(!control<QWidget>(w, "picSplitter")->isVisible());
    // The tree begins 45 twips from the left and reaches to the splitter: 500 - 45 = 455. The
    // start position gives 2565 - 45 = 2520 in the same way.
    QCOMPARE(w.geometryTwips().tree.width, 455.0);
}

// Both open and opens are places in the test's caption list, with -1 for none: File 0, Edit 1,
// File Types 2, Tools 3, and the last one 4. T belongs to 2 and 3, and the search begins after the
// open menu and goes round.
void tst_mainwindow::sharedAccessKeysTakeTurns_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("opens");
    QTest::newRow("none open: the first with the key") << QChar('T') << -1 << 2;
    // The small letter shows that the case of the key makes no difference.
    QTest::newRow("the first open: the next") << QChar('t') << 2 << 3;
    QTest::newRow("the last open: round to the first") << QChar('T') << 3 << 2;
    // The open menu, File, does not have the key, so the search from there finds File Types first.
    QTest::newRow("another menu open") << QChar('T') << 0 << 2;
    // Edit is open and is the only one with E, so going round leads back to it.
    QTest::newRow("a key of one menu") << QChar('E') << 1 << 1;
    QTest::newRow("no menu has it") << QChar('Z') << -1 << -1;
    QTest::newRow("a doubled ampersand is no key") << QChar('A') << -1 << -1;
}

void tst_mainwindow::sharedAccessKeysTakeTurns()
{
    // In the last caption the doubled ampersand stands for a written one, and the single one after
    // it makes P the key.
    const QStringList captions{"&File", "&Edit", "File &Types", "&Tools", "Salt && &Pepper"};
    QFETCH(QChar, key);
    QFETCH(int, open);
    QTEST(MenuBarMnemonics::next(captions, key, open), "opens");
}

// Alt+T on the main window opens File Types every time; pressed again in the
// open menu it moves on to Tools, and back.
void tst_mainwindow::altTOpensFileTypesThenTools()
{
    Fixture f;
    frmMain& w = f.open();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* types = w.findChild<QMenu*>("mnuFileTypes");
    auto* tools = w.findChild<QMenu*>("mnuTools");
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(control<FileListView>(w, "lvFiles"), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(types->isVisible());
        QVERIFY(!tools->isVisible());
        QTest::keyClick(types, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(tools->isVisible());
        QVERIFY(!types->isVisible());
        QTest::keyClick(tools, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(types->isVisible());
        types->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // As a keyboard sends them: Alt+T pressed and let go, then again; the
    // keys go to whichever window has the keyboard (an open menu takes it).
    auto altT = [&w] {
        QWindow* window = w.windowHandle();
        QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(window, Qt::Key_T, Qt::AltModifier);
        QTest::keyRelease(window, Qt::Key_T, Qt::AltModifier);
        QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    };
    altT();
    QTRY_VERIFY(types->isVisible());
    altT();
    QTRY_VERIFY(tools->isVisible());
    QVERIFY(!types->isVisible());
    altT();
    QTRY_VERIFY(types->isVisible());
    types->close();
}

// No two items of a menu share an access key, in the main window's menus and
// pop-ups and in the viewer's: a shared key only moves to the first item with
// it, and the Enter after it runs that item (the file pop-up's D landed on
// Delete). The menu bar's File Types and Tools share T on purpose and take
// turns (above).
void tst_mainwindow::accessKeysUniqueInEveryMenu()
{
    Fixture f;
    frmMain& w = f.open();
    f.go(f.pics);
    w.setCurrentRow(0, true);
    control<QToolButton>(w, "cmdView")->setEnabled(true);
    control<QToolButton>(w, "cmdView")->click();
    QWidget* viewer = nullptr;
    QTRY_VERIFY((viewer = w.findChild<QWidget*>("frmDisplay")) && viewer->isVisible());
    // The program's menus, each named after its member (Qt's own, such as the
    // menu bar's overflow menu, are not).
    QList<QMenu*> menus;
    for (QWidget* window : {static_cast<QWidget*>(&w), viewer})
        for (QMenu* m : window->findChildren<QMenu*>())
            if (m->objectName().startsWith("mnu") && !menus.contains(m))
                menus << m;
    QCOMPARE(menus.size(), 11);
    // Two pairs the program has always had, each of its oldest items.
    const QSet<QString> kept = {"Browse &System|&Settings", "&Help|&Hallowick Home Page"};
    for (QMenu* menu : std::as_const(menus)) {
        QHash<QChar, QString> taken;
        for (QAction* item : menu->actions()) {
            const QChar key = MenuBarMnemonics::keyOf(item->text());
            if (item->isSeparator() || key.isNull())
                continue;
            QVERIFY2(!taken.contains(key) || kept.contains(taken.value(key) + '|' + item->text()),
                     qPrintable(QStringLiteral("%1: \"%2\" and \"%3\" share %4")
                                    .arg(menu->objectName(), taken.value(key), item->text(), key)));
            taken.insert(key, item->text());
        }
    }
    viewer->close();

    // K in the file pop-up: the background dialog's item, at once; its old
    // D is Delete's alone.
    auto* popUp = control<QMenu>(w, "mnuFilePopUp");
    w.setCurrentRow(-1, false);
    QSignalSpy triggered(popUp, &QMenu::triggered);
    popUp->popup(w.mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(popUp->isVisible());
    QTest::keyClick(popUp, Qt::Key_K);
    QTRY_COMPARE(triggered.size(), 1);
    QCOMPARE(triggered[0][0].value<QAction*>()->objectName(), QString("mnuFilePopUp_BackgroundDialog"));
    QVERIFY(!popUp->isVisible());
    QCOMPARE(f.desk.trashed.size(), 0);
}

// Tools > Next Background, Previous Background and Stop Rotating have a
// rotation to act on only while one is set up: looked at when the menu opens
// (it may have been started or stopped elsewhere) and when a rotation command
// has ended.
void tst_mainwindow::rotationItemsFollowTheSetUp()
{
    Fixture f;
    frmMain& w = f.open();
    auto enabled = [&w] {
        QList<bool> out;
        for (const char* name : {"mnuTools_NextBackground", "mnuTools_PreviousBackground", "mnuTools_StopRotating"})
            out << control<QAction>(w, name)->isEnabled();
        return out;
    };
    const QList<bool> none{false, false, false};
    const QList<bool> all{true, true, true};
    QCOMPARE(enabled(), none);
    RotationState state;
    state.source = QStringLiteral("pics");
    state.folder = f.pics;
    QVERIFY(f.settings.setRotation(state.toText()));
    auto* tools = control<QMenu>(w, "mnuTools");
    tools->popup(w.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(tools->isVisible());
    QCOMPARE(enabled(), all);
    tools->hide();
    QVERIFY(f.settings.setRotation(QString()));
    emit w.rotationCommands().finished(0);
    QCOMPARE(enabled(), none);
    QVERIFY(f.settings.setRotation(state.toText()));
    emit w.rotationCommands().finished(0);
    QCOMPARE(enabled(), all);
}

// Makes a full QApplication, which widgets need; the tests that show windows also depend on a
// platform able to activate them.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
