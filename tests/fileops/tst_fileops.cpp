// The main window's file and folder commands, run on real files in a sandbox.
#include "common/DrivenPicker.h"
#include "common/FileChecks.h"
#include "common/MainWindowFixture.h"
#include "common/PictureWriters.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"

#include "backgrounds/RotationCommands.h"
#include "backgrounds/WallpaperCommand.h"
#include "backgrounds/frmBackground.h"
#include "backgrounds/frmRotation.h"
#include "browser/FileListModel.h"
#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "core/FileSystemOps.h"
#include "core/FileUri.h"
#include "core/MemorySettingsStore.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/Twips.h"
#include "fileops/Recycle.h"
#include "fileops/frmBrowse.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "ui/CenterOverOwner.h"
#include "viewer/frmDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace mf;
using test::ShownMessage;
using namespace mf::test;

namespace {

// The bytes of a file named by its exact path; empty when it cannot be read.
QByteArray nativeContents(const QString& path)
{
    // A file that cannot be opened and a file with no bytes both come back as an empty array.
    // sameLookingNames therefore checks that its two pictures are not empty before it compares
    // anything with them.
    QFile f;
    return native::openForRead(path, f) ? f.readAll() : QByteArray();
}

// Names as the system has them, one folder.
QList<QByteArray> nativeNames(const QString& folder, native::EntryKind kind = native::EntryKind::Files)
{
    // The names go back to bytes before they are compared, because two entries that show the same
    // text can still differ on disk. Entries are taken from one folder only, files by default,
    // folders when the caller asks for them.
    QVector<native::NativeEntry> found;
    native::listFolder(folder, kind, nullptr, found);
    QList<QByteArray> names;
    for (const native::NativeEntry& e : found)
        names << pathToNative(e.name);
    // Sorting by bytes makes the result independent of the order in which the folder is read. An
    // expected list with more than one name has to be sorted the same way, as sameLookingFolders
    // does after a rename.
    std::sort(names.begin(), names.end());
    return names;
}

// Puts a file made under a plain name at a name given as bytes.
void placeAt(const QString& made, const QString& folder, const QByteArray& name)
{
    // The system call takes the target as raw bytes, so it can make names that no plain text could
    // spell. The folder must end in a slash, since the name is simply appended. A failed QCOMPARE
    // returns from this helper only, so the calling test runs on with the failure already
    // recorded.
    QCOMPARE(::rename(QFile::encodeName(made).constData(), (pathToNative(folder) + name).constData()), 0);
}

// A small placeable metafile: one filled rectangle, 100 x 80 pixels.
QByteArray makeWmf()
{
    // The bytes are built in order at the end of this array. Two numbers depend on what is written
    // later or earlier: the checksum is taken once the fields before it are in place, and the size
    // in words is patched in at the end.
    QByteArray b;
    // Low byte first, whatever the machine's own byte order: 0x020B is appended as 0B 02.
    auto w16 = [&](int v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    // The low half goes first, so a 32-bit value is low byte first throughout: 7 is appended as 07
    // 00 00 00.
    auto w32 = [&](quint32 v) {
        w16(int(v & 0xffff));
        w16(int(v >> 16));
    };
    w32(0x9AC6CDD7);
    w16(0);
    w16(0);
    w16(0);
    // This 100 and the 80 after it give the picture its size; clipboard() expects an image of just
    // 100 x 80 back from the decoder.
    w16(100);
    w16(80);
    w16(96);
    w32(0);
    quint16 sum = 0;
    // The checksum is the exclusive or of the ten 16-bit words written so far, 20 bytes, each read
    // back low byte first. A field added above this loop would have to be counted in its limit.
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(uchar(b[i]) | (uchar(b[i + 1]) << 8));
    w16(sum);
    // The placeable header ends here, at byte 22. The metafile's own size does not include it, so
    // the place is kept for the count and the patch at the end.
    const int headerAt = int(b.size());
    w16(1);
    w16(9);
    w16(0x0300);
    w32(0); // size in words, filled below
    w16(1);
    // The longest record, in words: the brush and the rectangle have four parameters each and so
    // take 3 + 4 = 7. A longer record added below would need a larger number here.
    w32(7);
    w16(0);
    // A record's size counts its own three leading words, two for the size and one for the
    // function, and then the parameters. The rectangle comes to 7 words, the end record to 3.
    auto record = [&](int function, std::initializer_list<int> params) {
        w32(quint32(3 + params.size()));
        w16(function);
        for (int p : params)
            w16(p);
    };
    record(0x020B, {0, 0});                 // window origin
    // The height comes before the width, as record parameters run from the last to the first.
    record(0x020C, {80, 100});              // window extent
    record(0x02FC, {0, 0x00ff, 0x0000, 0}); // solid red brush
    record(0x012D, {0});                    // select it
    // In the same reversed order this is bottom 70, right 90, top 10, left 10: a margin of 10 on
    // each side of the 100 x 80 picture.
    record(0x041B, {70, 90, 10, 10});       // rectangle
    record(0x0000, {});                     // end
    // Here the header's 9 words and the records' 5 + 5 + 7 + 4 + 7 + 3 = 31 make 40. The count
    // goes low byte first into the four bytes that were left zero at offset 6 of the header.
    const quint32 words = quint32((b.size() - headerAt) / 2);
    b[headerAt + 6] = char(words & 0xff);
    b[headerAt + 7] = char((words >> 8) & 0xff);
    b[headerAt + 8] = char((words >> 16) & 0xff);
    b[headerAt + 9] = char((words >> 24) & 0xff);
    return b;
}

// The main window over a sandbox folder F.
struct Window {
    // The order of the members matters. The window is given the messages, the desktop, the
    // settings and the picker, so they are declared before it and are destroyed after it; the
    // sandbox comes first and so outlives them all.
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    MemorySettingsStore settings;
    // Built from the desktop, so it has to stay below it.
    test::DrivenPicker picker{desk};
    std::unique_ptr<frmMain> w;
    // The folder's path with its closing slash; tests append a file name to it directly.
    QString F;

    Window()
    {
        // This has to come before the window is made and loaded, so that the paths the program
        // works out from its own folder lie in the sandbox and not in the tester's real folders.
        AppPaths::setProgramDirForTesting(sandbox.path());
        F = sandbox.makeDir(QStringLiteral("F"));
        w = std::make_unique<frmMain>(msgs, desk, settings, picker, test::decoder());
        // Tests make and destroy many of these windows in one process; closing one must not end
        // the run.
        w->setEndsProgramOnClose(false);
        w->Form_Load();
        test::listed(*w);
        w->Form_Resize();
        w->show();
        // Whatever was said during start-up is dropped, so a test that expects no message, or just
        // one, counts only those of its own commands.
        msgs.clear();
    }

    // Call this after the files have been written; the tests put their pictures into F first and
    // then list it.
    void list() { test::showFolder(*w, F); }
    // The comparison is exact, so of two names that only look the same the given one is found. A
    // name that is not listed gives -1, which dragHandsOverTheFiles uses to show that a row has
    // gone.
    int rowOf(const QString& name) const
    {
        for (int r = 0; r < w->fileModel().rowCount(); ++r)
            if (w->fileModel().text(r) == name)
                return r;
        return -1;
    }
    // The texts come in the order of the rows, so comparing the whole list checks the order as
    // well as the names.
    QStringList rowTexts() const
    {
        QStringList t;
        for (int r = 0; r < w->fileModel().rowCount(); ++r)
            t << w->fileModel().text(r);
        return t;
    }
    // Selects exactly these rows and makes `current` the current row (it is
    // selected only when listed among them).
    void select(const QStringList& names, const QString& current)
    {
        // The old selection is cleared first. The current row is then set with NoUpdate, because
        // moving it would otherwise select it as well, and a test could not tell a command that
        // uses the selection from one that uses the current row.
        auto* sel = control<FileListView>(*w, "lvFiles")->selectionModel();
        sel->clear();
        sel->setCurrentIndex(w->fileModel().index(rowOf(current), 0), QItemSelectionModel::NoUpdate);
        for (const QString& n : names)
            sel->select(w->fileModel().index(rowOf(n), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Comparing this whole list with the expected captions catches a message too many as well as
    // one too few; an empty list means that nothing was said.
    QStringList captions() const
    {
        QStringList c;
        for (const ShownMessage& m : msgs.shown)
            c << m.caption;
        return c;
    }
};

// Answers the folder picker.
struct Picker {
    // Only Ok accepts the folder. The other three are the ways to leave without a choice, and
    // pickerCancels runs each of them.
    enum How { Ok, Cancel, Escape, Close };
    // Left empty, the tree stays where the dialog opened it.
    QString folder;
    How how = Ok;
    std::function<void()> beforeClosing;
    int shown = 0;
    QString caption;
    QPoint pos;
    QString treeStart;

    explicit Picker(test::DrivenPicker& picker) : picker_(picker)
    {
        // The driver keeps a pointer to this object and runs while the dialog is up. The Picker
        // therefore has to live until the command under test has returned, and it has to be
        // declared after the Window whose picker it drives.
        picker_.driver = [this](frmBrowse& d) {
            ++shown;
            caption = d.windowTitle();
            pos = d.pos();
            // Read before the folder is set below, so it holds the place where the dialog itself
            // chose to start.
            treeStart = d.LTDirTree_->path();
            if (!folder.isEmpty())
                d.LTDirTree_->setPath(folder);
            if (beforeClosing)
                beforeClosing();
            switch (how) {
            case Ok:
                // Return is sent to the dialog and not to a button, so this works only while OK is
                // the default button; returnDir checks that it is.
                QTest::keyClick(&d, Qt::Key_Return);
                break;
            case Cancel:
                d.Command2->click();
                break;
            case Escape:
                QTest::keyClick(&d, Qt::Key_Escape);
                break;
            case Close:
                d.close();
                break;
            }
        };
    }
    // The driver would otherwise still point at this object after it has gone, and the next picker
    // shown would call into it.
    ~Picker() { picker_.driver = nullptr; }

private:
    test::DrivenPicker& picker_;
};

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data supplies the rows for the test of the same name, and that test then runs once for each
// row.
class tst_fileops : public QObject {
    Q_OBJECT
private slots:
    void init();

    void recycleRequest();
    void sendToRecycleBinKinds();
    void fileExists_data();
    void fileExists();

    void deleteCommandsWired();
    void rename_data();
    void rename();
    void renameByF2AndEscape();
    void keysWhileEditing();

    void movedSourceGoesOnlyWhenCopyWhole_data();
    void movedSourceGoesOnlyWhenCopyWhole();
    void overwriteFailureKeepsDestination();
    void holesStayHoles_data();
    void holesStayHoles();
    void pickerCancels_data();
    void pickerCancels();
    void returnDir();

    void clipboard_data();
    void clipboard();
    void clipboardUnavailable();

    void emptyListEveryCommand();
    void folderCommands();

    void sameLookingNames_data();
    void sameLookingNames();
    void sameLookingFolders_data();
    void sameLookingFolders();

    void dragHandsOverTheFiles();
    void setAsBackground_data();
    void setAsBackground();
    void backgroundFitRemembered_data();
    void backgroundFitRemembered();
    void oneBackgroundRequestAtATime();
    void backgroundDialog_data();
    void backgroundDialog();
    void backgroundDialogStartsEachScreenAtItsFit();
    void backgroundDialogStyleAndWorkspaces_data();
    void backgroundDialogStyleAndWorkspaces();
    void onePictureForOneScreen();
    void rotationFromTheMenus();
};

// Qt Test calls this before each test and before each data row.
void tst_fileops::init()
{
    // The last chosen folder is shared by all pickers of the process, and a picker's tree starts
    // there. Left alone, it would point into the sandbox of the test before.
    frmBrowse::ChosenDir.clear();
}

// ---- Trash request and lookups --------------------------------------------------

void tst_fileops::recycleRequest()
{
    const QString F = QStringLiteral("/pics/");
    const QStringList paths{F + "a.jpg", F + "b.gif", F + "c.bmp"};
    const QString text = recycleSourceText(paths);
    const QChar nul(0);
    // Each path is closed by a zero character and the list by one more, so three paths carry four
    // of them.
    QCOMPARE(text, F + "a.jpg" + nul + F + "b.gif" + nul + F + "c.bmp" + nul + nul);
    QCOMPARE(recycleSourcePaths(text), paths);
    // With no paths only the closing zero is left, and reading that back must give no paths at
    // all, not one empty path.
    QCOMPARE(recycleSourceText({}), QString(nul));
    QVERIFY(recycleSourcePaths(recycleSourceText({})).isEmpty());
}

void tst_fileops::sendToRecycleBinKinds()
{
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    const RecycleServices services{desk, msgs, nullptr};
    QListWidget box;
    box.setSelectionMode(QAbstractItemView::MultiSelection);
    box.addItems({"a.jpg", "b.gif", "c.bmp"});
    // The current entry, b.gif, is deliberately not selected. The first request expects a.jpg and
    // c.bmp, which shows that the selection decides and the current entry does not.
    box.setCurrentRow(1, QItemSelectionModel::NoUpdate);
    box.item(0)->setSelected(true);
    box.item(2)->setSelected(true);

    SendToRecycleBin("File", &box, "/F/", "", "", services);
    QCOMPARE(desk.trashed, QStringList({"/F/a.jpg", "/F/c.bmp"}));
    desk.trashed.clear();
    // A given name wins over both the selection and the full path: it is joined to the folder, and
    // the selected entries are left out.
    SendToRecycleBin("File", &box, "/F/", "one.jpg", "/x/full.jpg", services);
    QCOMPARE(desk.trashed, QStringList({"/F/one.jpg"}));
    desk.trashed.clear();
    // With no name but a full path, that path is taken as it stands; the folder and the selection
    // play no part.
    SendToRecycleBin("File", &box, "/F/", "", "/x/full.jpg", services);
    QCOMPARE(desk.trashed, QStringList({"/x/full.jpg"}));
    desk.trashed.clear();
    // The kind has to be exactly "File". With the near miss "Files", or with "List View", nothing
    // is requested even though a name is given.
    SendToRecycleBin("Files", &box, "/F/", "one.jpg", "", services);
    SendToRecycleBin("List View", &box, "/F/", "one.jpg", "", services);
    QVERIFY(desk.trashed.isEmpty());
    // No selected entry: no request at all.
    box.clearSelection();
    SendToRecycleBin("File", &box, "/F/", "", "", services);
    QVERIFY(desk.trashed.isEmpty());
}

void tst_fileops::fileExists_data()
{
    // What to put on the disk before the question is asked: a key that fileExists() turns into a
    // file, a folder, a link or a pipe.
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("regular") << "file"
                             << "a.jpg" << true;
    QTest::newRow("folder") << "dir"
                            << "a.jpg" << false;
    QTest::newRow("hidden") << "file"
                            << ".a.jpg" << false;
    QTest::newRow("link-to-file") << "link-file"
                                  << "a.jpg" << true;
    QTest::newRow("link-to-folder") << "link-dir"
                                    << "a.jpg" << false;
    QTest::newRow("dangling-link") << "dangling"
                                   << "a.jpg" << false;
    QTest::newRow("fifo") << "fifo"
                          << "a.jpg" << false;
    QTest::newRow("absent") << "none"
                            << "a.jpg" << false;
    // Here a.jpg is what lies in the folder, while the question is about "*.jpg". The answer is
    // no, because the star is an ordinary character and not a pattern.
    QTest::newRow("pattern-not-expanded") << "file"
                                          << "*.jpg" << false;
    // The marker after the bar tells the test to make a file that is really named "*.jpg"; it is
    // cut off before the lookup.
    QTest::newRow("literal-star") << "file"
                                  << "*.jpg|literal" << true;
    QTest::newRow("missing-folder") << "nofolder"
                                    << "a.jpg" << false;
}

void tst_fileops::fileExists()
{
    QFETCH(QString, make);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    test::Sandbox sb;
    QString folder = sb.makeDir("D");
    // The marker is eight characters long with its bar, which is what gets chopped from the name.
    const bool literal = name.endsWith("|literal");
    if (literal)
        name.chop(8);
    // The path to create usually is the path asked about. The exception is a star without the
    // marker: "*.jpg" then creates a.jpg, so that a pattern would have something to match.
    const QString target = folder + (literal ? name : (name.startsWith('*') ? QString("a.jpg") : name));
    const QByteArray t = QFile::encodeName(target);
    // The key "none" matches no branch, so nothing is created for it. For "nofolder" the folder
    // itself is swapped for one that does not exist. The link to a folder gets its target without
    // the closing slash.
    if (make == "file")
        sb.writeBytes("D/" + QFileInfo(target).fileName(), "x");
    else if (make == "dir")
        QDir().mkdir(target);
    else if (make == "link-file")
        QVERIFY(QFile::link(sb.writeBytes("real.jpg", "x"), target));
    else if (make == "link-dir")
        QVERIFY(QFile::link(sb.makeDir("realdir").chopped(1), target));
    else if (make == "dangling")
        QVERIFY(QFile::link(sb.path() + "nothing", target));
    else if (make == "fifo")
        QCOMPARE(::mkfifo(t.constData(), 0600), 0);
    else if (make == "nofolder")
        folder = sb.path() + "nowhere/";
    QCOMPARE(FileExists(folder, name), expected);
}

// ---- Delete -----------------------------------------------------------------------

// The toolbar's, the Edit menu's and the pop-up's Delete run the same command
// on the selected rows (its rules are tst_filecommands').
void tst_fileops::deleteCommandsWired()
{
    Window t;
    // With this method the files leave the disk at once, so their absence can be checked directly;
    // with "Recycle" the fake desktop would only note the request.
    t.settings.storeText("DeleteMethod", "Delete");
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        t.sandbox.writePicture("F/" + QString(n));
    t.list();
    // Both rows are selected and only one of them is current, so a command that took just the
    // current row would leave a.jpg behind.
    t.select({"a.jpg", "b.jpg"}, "b.jpg");
    control<QAction>(*t.w, "mnuFilePopUp_Delete")->trigger();
    QVERIFY(!exists(t.F + "a.jpg") && !exists(t.F + "b.jpg"));
    QVERIFY(exists(t.F + "c.jpg"));
    // The other two are enabled once a file is previewed.
    t.w->setCurrentRow(t.rowOf("c.jpg"), true);
    t.w->PreviewFile();
    // Wait for the preview to settle before looking at the menu item, since its state depends on a
    // file being previewed.
    QVERIFY(mf::test::previewSettled(*t.w));
    QVERIFY(control<QAction>(*t.w, "mnuEdit_Delete")->isEnabled());
    control<QAction>(*t.w, "mnuEdit_Delete")->trigger();
    QVERIFY(!exists(t.F + "c.jpg"));
    t.w->setCurrentRow(t.rowOf("d.jpg"), true);
    QVERIFY(control<QToolButton>(*t.w, "cmdDelete")->isEnabled());
    control<QToolButton>(*t.w, "cmdDelete")->click();
    QVERIFY(!exists(t.F + "d.jpg"));
    QVERIFY(t.msgs.shown.isEmpty());
}

// ---- Rename in place ----------------------------------------------------------------

void tst_fileops::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("caption");   // empty: no message
    QTest::addColumn<QString>("renamedTo"); // the name the file has afterwards
    const QString none;
    QTest::newRow("plain") << "b.jpg" << none << none << "b.jpg";
    QTest::newRow("other-extension") << "a.txt" << none << none << "a.txt";
    // A name of blanks is a valid one and is kept as typed, not trimmed; only a name with no
    // characters at all is refused as empty.
    QTest::newRow("blanks-only") << "   " << none << none << "   ";
    QTest::newRow("spaces-inside") << " new name .jpg" << none << none << " new name .jpg";
    QTest::newRow("leading-dot") << ".hidden.jpg" << none << none << ".hidden.jpg";
    QTest::newRow("non-ascii") << "Straße ünï 写真.jpg" << none << none << "Straße ünï 写真.jpg";
    QTest::newRow("unchanged") << "a.jpg" << none << none << "a.jpg";
    QTest::newRow("empty") << "" << none << "Warning"
                           << "a.jpg";
    // A slash would make the name a path. This row and the next make sure that a rename can put
    // the file neither into a folder below nor into the one above.
    QTest::newRow("slash") << "sub/a.jpg" << none << "Warning"
                           << "a.jpg";
    QTest::newRow("dot-dot-slash") << "../a.jpg" << none << "Warning"
                                   << "a.jpg";
    QTest::newRow("dot-dot") << ".." << none << "Warning"
                             << "a.jpg";
    QTest::newRow("dot") << "." << none << "Warning"
                         << "a.jpg";
    QTest::newRow("taken") << "taken.jpg"
                           << "taken"
                           << "Error: 58"
                           << "a.jpg";
    // A folder of that name blocks the rename just as a file does, with the same error.
    QTest::newRow("taken-by-folder") << "sub" << none << "Error: 58"
                                     << "a.jpg";
    // The file disappears while its name is being edited. The last column is empty because
    // afterwards it exists under neither name.
    QTest::newRow("vanished") << "b.jpg"
                              << "vanished"
                              << "Error: 53" << none;
    QTest::newRow("read-only-folder") << "b.jpg"
                                      << "ro-folder"
                                      << "Error: 70"
                                      << "a.jpg";
    QTest::newRow("read-only-file") << "b.jpg"
                                    << "ro-file"
                                    << "Error: 70"
                                    << "a.jpg";
}

void tst_fileops::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, setup);
    QFETCH(QString, caption);
    QFETCH(QString, renamedTo);
    Window t;
    // The bytes of the file are kept so that the test can follow it by content to whatever name it
    // ends up with.
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    const QByteArray taken = contents(t.sandbox.writeBytes("F/taken.jpg", "other file"));
    // The target of the "sub/a.jpg" row and the name taken in the "sub" row; it has to be still
    // empty at the end.
    t.sandbox.makeDir("F/sub");
    t.list();
    const int row = t.rowOf("a.jpg");
    t.w->setCurrentRow(row, true);

    const QModelIndex index = t.w->fileModel().index(row, 0);
    control<FileListView>(*t.w, "lvFiles")->edit(index);
    auto* editor = control<FileListView>(*t.w, "lvFiles")->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // The trouble is set up only now that the editor is open, so that it strikes when the new name
    // is carried out and not when the edit begins.
    std::unique_ptr<ReadOnly> guard;
    if (setup == "vanished")
        QVERIFY(QFile::remove(t.F + "a.jpg"));
    else if (setup == "ro-folder")
        guard = std::make_unique<ReadOnly>(t.F);
    else if (setup == "ro-file")
        guard = std::make_unique<ReadOnly>(t.F + "a.jpg");
    if (guard)
        REQUIRE_READ_ONLY(*guard);
    editor->setText(typed);
    // The list deletes the editor at a time of its own. The QPointer turns null when that happens,
    // so the wait below never touches a deleted widget; an editor that is merely hidden counts as
    // closed too.
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return); // the list ends the edit once back in the event loop
    QTRY_VERIFY(!open || !open->isVisible());
    // The permissions are put back before the files are read, and before the sandbox is cleared
    // away.
    guard.reset();

    QCOMPARE(t.captions(), caption.isEmpty() ? QStringList() : QStringList{caption});
    if (typed.isEmpty())
        QCOMPARE(t.msgs.shown[0].text, QString("File Name Cannot Be Bank!"));
    if (!caption.isEmpty())
        QVERIFY(t.msgs.shown[0].icon == MsgIcon::Exclamation || t.msgs.shown[0].icon == MsgIcon::Critical);
    // The row shows the new text only when the rename went through.
    QCOMPARE(t.w->fileModel().text(row), caption.isEmpty() ? typed : QString("a.jpg"));
    if (!renamedTo.isEmpty())
        QCOMPARE(contents(t.F + renamedTo), a);
    // True for a file that was renamed and for one that vanished: in both cases the old name must
    // be free.
    if (renamedTo != "a.jpg")
        QVERIFY(!exists(t.F + "a.jpg"));
    // Nothing else moved or changed.
    QCOMPARE(contents(t.F + "taken.jpg"), taken);
    // Here "sub/a.jpg" would have landed; the line below looks where "../a.jpg" would have.
    QVERIFY(QDir(t.F + "sub").isEmpty());
    QVERIFY(!exists(t.sandbox.path() + "a.jpg"));
    // This list keeps the name from the time the folder was read, also after a rename that
    // succeeded; only the row's text changes.
    QCOMPARE(t.w->files().List(0), QString("a.jpg"));
}

void tst_fileops::renameByF2AndEscape()
{
    Window t;
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    t.sandbox.writePicture("F/b.jpg");
    t.list();
    // F2 and Escape go to the widget with the focus, so the window has to be active before the
    // keys mean anything.
    t.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.w.get()));
    control<FileListView>(*t.w, "lvFiles")->setFocus();
    // The second row is used on purpose: an edit that always opened on the first one would show
    // a.jpg in the editor.
    t.w->setCurrentRow(t.rowOf("b.jpg"), true);
    QTest::keyClick(control<FileListView>(*t.w, "lvFiles"), Qt::Key_F2);
    auto* editor = control<FileListView>(*t.w, "lvFiles")->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QString("b.jpg"));
    // The text is changed before Escape, so the test tells a discarded edit from one that was
    // carried out with nothing to change.
    editor->setText("zzz.jpg");
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
    QVERIFY(exists(t.F + "b.jpg"));
    QVERIFY(!exists(t.F + "zzz.jpg"));
    QCOMPARE(t.w->fileModel().text(t.rowOf("b.jpg")), QString("b.jpg"));
    QVERIFY(t.msgs.shown.isEmpty());
    QCOMPARE(contents(t.F + "a.jpg"), a);
}

void tst_fileops::keysWhileEditing()
{
    Window t;
    // Should a key reach the file command by mistake, the file would be gone for good, and the
    // checks on its bytes and on the row count would show it.
    t.settings.storeText("DeleteMethod", "Delete");
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    t.list();
    t.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.w.get()));
    t.select({"a.jpg"}, "a.jpg");
    control<FileListView>(*t.w, "lvFiles")->edit(t.w->fileModel().index(0, 0));
    auto* editor = control<FileListView>(*t.w, "lvFiles")->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // The editor has to hold the focus, as it would for a user who is typing; the menu commands
    // below are meant for the text in it.
    editor->setFocus();
    editor->setText("abc.jpg");
    // With the cursor in front, Delete removes the first letter: "abc.jpg" becomes "bc.jpg".
    editor->setCursorPosition(0);

    // The menu's shortcuts act on the text being edited.
    control<QAction>(*t.w, "mnuEdit_Delete")->setEnabled(true);
    control<QAction>(*t.w, "mnuEdit_Delete")->trigger();
    QCOMPARE(editor->text(), QString("bc.jpg"));
    editor->selectAll();
    control<QAction>(*t.w, "mnuEdit_CopyClipboard")->trigger();
    control<QAction>(*t.w, "mnuEdit_CutClipboard")->trigger();
    QCOMPARE(editor->text(), QString());
    // The keys themselves reach the editor too.
    editor->setText("xyz.jpg");
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(editor->text(), QString("yz.jpg"));

    // Copying and cutting the text did not touch the desktop's clipboard, which the commands for
    // files clear before they fill it.
    QCOMPARE(t.desk.clipboardClears, 0);
    QVERIFY(!t.desk.clipboard);
    QCOMPARE(contents(t.F + "a.jpg"), a);
    QCOMPARE(t.w->fileModel().rowCount(), 1);
    QVERIFY(t.msgs.shown.isEmpty());

    // Once the edit is over they act on files again.
    QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
    // The same menu item that copied text a moment ago now clears the clipboard once and puts the
    // picture there.
    control<QAction>(*t.w, "mnuEdit_CopyClipboard")->trigger();
    QCOMPARE(t.desk.clipboardClears, 1);
    QVERIFY(t.desk.clipboard && t.desk.clipboard->hasImage());
}

// ---- Move and copy --------------------------------------------------------------------

void tst_fileops::movedSourceGoesOnlyWhenCopyWhole_data()
{
    QTest::addColumn<QByteArray>("copy"); // what the destination holds; "<folder>": a folder, "<none>": nothing
    QTest::addColumn<bool>("complete");
    // Keep this equal to the text that the test writes as the source; the "whole" row depends on
    // both being the same length, and the other rows are cut from it or add to it.
    const QByteArray source("the source as it is now");
    QTest::newRow("whole") << source << true;
    QTest::newRow("source grew since the copy") << source.left(10) << false;
    QTest::newRow("source shrank since the copy") << source + "and more" << false;
    QTest::newRow("empty copy") << QByteArray() << false;
    QTest::newRow("destination gone") << QByteArray("<none>") << false;
    QTest::newRow("folder at the destination") << QByteArray("<folder>") << false;
}

// The move's second half deletes the source only when the copy is as long as
// the source is now, and never deletes the copy.
void tst_fileops::movedSourceGoesOnlyWhenCopyWhole()
{
    QFETCH(QByteArray, copy);
    QFETCH(bool, complete);
    test::Sandbox sb;
    sb.makeDir("F");
    sb.makeDir("D");
    // The source as it stands when the removal is asked for. No copy is made here: each row puts
    // an outcome at the destination by hand, so a source that changed after copying can be tried
    // without any timing.
    const QByteArray now("the source as it is now");
    const QString src = sb.writeBytes("F/a.jpg", now);
    const QString dst = sb.filePath("D/a.jpg");
    if (copy == "<folder>")
        sb.makeDir("D/a.jpg");
    else if (copy != "<none>")
        sb.writeBytes("D/a.jpg", copy);

    const SourceRemoval removed = removeMovedSource(src, dst);
    QCOMPARE(removed.complete, complete);
    // Keeping the source has to come with an error, so that the caller can tell the user; a silent
    // refusal would look like a finished move.
    QCOMPARE(removed.error.ok(), complete);
    QCOMPARE(exists(src), !complete);
    if (!complete)
        QCOMPARE(contents(src), now);
    // Even a copy that is too short or too long is left as it is; deciding what to do with it is
    // not the job of this step.
    if (copy != "<none>" && copy != "<folder>")
        QCOMPARE(contents(dst), copy);
}

void tst_fileops::overwriteFailureKeepsDestination()
{
    // A copy that fails half-way (here: the file-size limit) leaves the old
    // destination whole and no temporary file behind.
    test::Sandbox sb;
    // Four times the limit set below, so the copy gets well under way before it fails.
    QByteArray big(256 * 1024, 'x');
    const QString src = sb.writeBytes("big.bin", big);
    const QString dst = sb.writeBytes("D/big.bin", "old");
    sb.makeDir("D");
    sb.writeBytes("D/big.bin", "old");
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process when a file grows past the limit. Once it is
    // ignored, the write fails with an error instead, and that error is what the copy has to deal
    // with.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // special rights could not raise it again.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // No check may stand between this copy and the two calls that restore the limit and the
    // handler: a failed check returns at once, and the tests that follow would run under the small
    // limit.
    const Failure e = copyFileSafely(src, dst, true);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!e.ok());
    QCOMPARE(contents(dst), QByteArray("old"));
    // The copy must not leave its partly written file beside the old one.
    QVERIFY(leftovers(sb.path() + "D/").isEmpty());
    QCOMPARE(contents(src), big);

    // And the copy itself keeps content and date.
    QVERIFY(copyFileSafely(src, dst, true).ok());
    QCOMPARE(contents(dst), big);
    // The copy takes over the source's date too, not just its bytes.
    QCOMPARE(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());
    // Without leave to overwrite, nothing is replaced.
    QCOMPARE(copyFileSafely(sb.writeBytes("small.bin", "s"), dst, false).number, int(kFileExists));
    QCOMPARE(contents(dst), big);
}

void tst_fileops::holesStayHoles_data()
{
    QTest::addColumn<QList<qint64>>("data"); // offsets of 4 KiB written, in a file of 64 MiB
    QTest::newRow("a picture with a sparse tail") << QList<qint64>{0};
    // The second block ends exactly at the end of the 64 MiB file, so the copy has to carry on
    // after a hole of almost the full length.
    QTest::newRow("a hole between") << QList<qint64>{0, 64 * 1024 * 1024 - 4096};
    QTest::newRow("a hole first") << QList<qint64>{32 * 1024 * 1024};
    QTest::newRow("all hole") << QList<qint64>{};
}

// A copy (Copy To, Move To, a background's copy) takes as many blocks on
// disk as the file it copies: its holes stay holes, its bytes are the same.
void tst_fileops::holesStayHoles()
{
    QFETCH(QList<qint64>, data);
    test::Sandbox sb;
    const QString src = sb.path() + QStringLiteral("sparse.jpg");
    {
        // The file is closed at the end of this block, so that all of it has been written out
        // before its blocks are counted.
        QFile f(src);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (const qint64 at : data) {
            QVERIFY(f.seek(at));
            // The fill byte depends on the megabyte it is written at: 0xd8 at the start, 0xf8 at
            // 32 MiB, 0xe7 in the last block. Data copied to the wrong place would therefore not
            // compare equal.
            f.write(QByteArray(4096, char(0xd8 ^ (at >> 20))));
        }
        // Growing the file by its size alone writes no data, so the rest becomes a hole. With no
        // offsets in the row the file is nothing but a hole.
        QVERIFY(f.resize(64 * 1024 * 1024));
    }
    struct stat from {};
    QCOMPARE(::stat(QFile::encodeName(src).constData(), &from), 0);
    // st_blocks counts units of 512 bytes. At most 8 KiB were written, so more than 1 MiB on the
    // disk means that the file system filled the holes, and the test would say nothing about the
    // copy.
    if (qint64(from.st_blocks) * 512 > 1024 * 1024)
        QSKIP("this file system keeps no holes");
    const QString dst = sb.path() + QStringLiteral("copy.jpg");
    QVERIFY(copyFileSafely(src, dst, false).ok());
    struct stat to {};
    QCOMPARE(::stat(QFile::encodeName(dst).constData(), &to), 0);
    QCOMPARE(qint64(to.st_size), qint64(from.st_size));
    // Eight blocks, 4 KiB, are allowed on top, as the file system may need slightly different room
    // for the copy. A hole that was written out would go past that by far.
    QVERIFY2(to.st_blocks <= from.st_blocks + 8,
             qPrintable(QStringLiteral("%1 blocks for %2").arg(to.st_blocks).arg(from.st_blocks)));
    // Holes read as zeros, so this compares the full 64 MiB of both files.
    QCOMPARE(contents(dst), contents(src));
}

void tst_fileops::pickerCancels_data()
{
    // The enum travels as a plain int, so it need not be made known to Qt's type system for the
    // data table.
    QTest::addColumn<int>("how");
    QTest::newRow("cancel") << int(Picker::Cancel);
    QTest::newRow("escape") << int(Picker::Escape);
    QTest::newRow("close-control") << int(Picker::Close);
}

void tst_fileops::pickerCancels()
{
    QFETCH(int, how);
    Window t;
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    const QString D = t.sandbox.makeDir("D");
    t.sandbox.writeBytes("D/a.jpg", "old");
    t.list();
    t.select({"a.jpg"}, "a.jpg");
    // An earlier choice is no fallback for a picker closed without OK.
    frmBrowse::ChosenDir = D;
    Picker picker(t.picker);
    picker.folder = D;
    picker.how = Picker::How(how);
    control<QAction>(*t.w, "mnuFilePopUp_MoveTo")->trigger();
    QCOMPARE(picker.shown, 1);
    QCOMPARE(picker.treeStart, D); // the tree starts at the last choice
    // Cancelling clears the choice as well, so nobody who reads it afterwards takes the old folder
    // for a new answer.
    QCOMPARE(frmBrowse::ChosenDir, QString());
    QVERIFY(t.msgs.shown.isEmpty());
    QCOMPARE(contents(t.F + "a.jpg"), a);
    QCOMPARE(contents(D + "a.jpg"), QByteArray("old"));
}

void tst_fileops::returnDir()
{
    Window t;
    const QString D = t.sandbox.makeDir("D");
    QDialog editor(t.w.get()); // stands for the category list editor
    editor.resize(300, 200);
    Picker picker(t.picker);
    picker.folder = D;
    // The choice comes back in two ways, as the return value here and in ChosenDir below; the two
    // must agree.
    QCOMPARE(t.picker.pickFolder(&editor, "Please Select A Directory..."), D);
    QCOMPARE(picker.caption, QString("Please Select A Directory..."));
    QCOMPARE(frmBrowse::ChosenDir, D);
    // Centred over the main window, not over the editor.
    {
        // A second dialog of the same kind, never run, supplies the size for working out the
        // expected place. The editor is its parent, yet the window is what it is centred over.
        frmBrowse probe(&editor, t.w.get(), t.desk);
        const QPoint at =
            centerOverOwnerTwips(outerRectTwips(*t.w), outerRectTwips(probe).size(), QSizeF(t.desk.screenSizeTwips()));
        // The place is worked out in twips, 15 to a pixel, and then rounded to whole pixels: 1500
        // gives 100, and 1510 gives 101.
        QCOMPARE(picker.pos, QPoint(int(roundHalfEven(at.x() / 15.0)), int(roundHalfEven(at.y() / 15.0))));
        QCOMPARE(probe.size(), QSize(243, 184));
        QVERIFY(probe.Command1->isDefault());
        QCOMPARE(probe.Command1->text(), QString("OK"));
        QCOMPARE(probe.Command2->text(), QString("Cancel"));
    }
    picker.how = Picker::Cancel;
    // The earlier success must not shine through: a cancelled picker returns an empty string, not
    // D again.
    QCOMPARE(t.picker.pickFolder(&editor, "Please Select A Directory..."), QString());
}

// ---- Clipboard ----------------------------------------------------------------------

void tst_fileops::clipboard_data()
{
    // The last two columns are separate because they can differ in each direction: a cut that
    // succeeds fills the clipboard and loses the file, and a damaged picture leaves the clipboard
    // empty and keeps the file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("onClipboard");
    QTest::addColumn<bool>("fileKept");
    const QString none;
    const QString forGood("Delete"), toTrash("Recycle");
    // The space and the percent sign have to be escaped in the file's address, while the plain
    // text form of the path keeps them as they are.
    QTest::newRow("copy-jpg") << "50% off.jpg" << none << false << toTrash << none << true << true;
    QTest::newRow("copy-gif") << "a.gif" << none << false << toTrash << none << true << true;
    QTest::newRow("copy-ico") << "a.ico" << none << false << toTrash << none << true << true;
    QTest::newRow("copy-wmf") << "a.wmf" << none << false << toTrash << none << true << true;
    QTest::newRow("copy-damaged") << "a.bmp"
                                  << "damaged" << false << toTrash << "Error: 50003" << false << true;
    QTest::newRow("cut-to-trash") << "50% off.bmp" << none << true << toTrash << none << true << false;
    QTest::newRow("cut-for-good") << "a.bmp" << none << true << forGood << none << true << false;
    // A picture that cannot be decoded never reaches the clipboard, and so the cut must not take
    // the file away either.
    QTest::newRow("cut-damaged") << "a.bmp"
                                 << "damaged" << true << toTrash << "Error: 50003" << false << true;
    QTest::newRow("cut-vanished") << "a.jpg"
                                  << "vanished" << true << forGood << "Error: 53" << false << false;
    // The picture is already on the clipboard when the deletion fails. It stays there, and the
    // file is kept, so the user loses nothing.
    QTest::newRow("cut-read-only-file") << "a.jpg"
                                        << "ro-file" << true << forGood << "Error: 70" << true << true;
    QTest::newRow("cut-read-only-folder") << "a.jpg"
                                          << "ro-folder" << true << forGood << "Error: 70" << true << true;
    // The same folder as in the row above, but by way of the Trash, which reports the failure
    // under another number.
    QTest::newRow("cut-read-only-folder-trash") << "a.jpg"
                                                << "ro-folder" << true << toTrash << "Error: 75" << true << true;
}

void tst_fileops::clipboard()
{
    QFETCH(QString, file);
    QFETCH(QString, problem);
    QFETCH(bool, cut);
    QFETCH(QString, method);
    QFETCH(QString, caption);
    QFETCH(bool, onClipboard);
    QFETCH(bool, fileKept);
    Window t;
    // The real Trash in the sandbox, so that a cut's file can be found there.
    HomeAt home(t.sandbox.path());
    t.desk.realTrash = true;
    t.settings.storeText("DeleteMethod", method);
    QString path;
    if (problem == "damaged") {
        // A whole bitmap is written first and then replaced by its first 40 bytes, which are not
        // even its complete headers. The name and the opening bytes are still right, so the
        // failure comes from the decoding.
        QByteArray bmp = contents(t.sandbox.writePicture("F/" + file, QSize(40, 30)));
        path = t.sandbox.writeBytes("F/" + file, bmp.left(40));
    } else if (file.endsWith(".wmf")) {
        path = t.sandbox.writeBytes("F/" + file, makeWmf());
    } else {
        path = t.sandbox.writePicture("F/" + file, QSize(40, 30));
    }
    const QByteArray before = contents(path);
    t.sandbox.writePicture("F/z.jpg");
    t.list();
    // Both rows are selected and one is current. The clipboard commands are expected to take the
    // current file only, which is why z.jpg has to survive each row of the table.
    t.select({file, "z.jpg"}, file);
    // Taken before the command, to be compared afterwards: the panel's text stays the same even
    // when a cut removes a row.
    const QString count = control<QLabel>(*t.w, "panel1")->text();
    std::unique_ptr<ReadOnly> guard;
    if (problem == "vanished")
        QVERIFY(QFile::remove(path));
    else if (problem == "ro-file")
        guard = std::make_unique<ReadOnly>(path);
    else if (problem == "ro-folder")
        guard = std::make_unique<ReadOnly>(t.F);
    if (guard)
        REQUIRE_READ_ONLY(*guard);

    (cut ? control<QAction>(*t.w, "mnuEdit_CutClipboard") : control<QAction>(*t.w, "mnuEdit_CopyClipboard"))->trigger();
    guard.reset();

    // Whether a metafile can be decoded depends on the build, so a message here means a skipped
    // row and not a failed one.
    if (file.endsWith(".wmf") && !t.msgs.shown.isEmpty())
        QSKIP(qPrintable("metafiles cannot be decoded in this build: " + t.msgs.shown[0].text));
    // The clipboard is cleared once on each path, also when nothing can be put on it afterwards.
    QCOMPARE(t.desk.clipboardClears, 1);
    QCOMPARE(t.captions(), caption.isEmpty() ? QStringList() : QStringList{caption});
    if (!caption.isEmpty()) {
        QCOMPARE(t.msgs.shown[0].icon, MsgIcon::Critical);
        QCOMPARE(t.msgs.shown[0].buttons, MsgButtons::Ok);
        QVERIFY(!t.msgs.shown[0].text.isEmpty());
    }
    // A cut to the Trash leaves the file there, with its own bytes.
    const QString trashed = t.sandbox.path() + ".local/share/Trash/files/" + file;
    // Only a cut by way of the Trash that went through puts the file there; in all other rows the
    // Trash must not hold it.
    const bool inTrash = cut && method == "Recycle" && caption.isEmpty();
    QCOMPARE(exists(trashed), inTrash);
    if (inTrash)
        QCOMPARE(contents(trashed), before);
    QCOMPARE(bool(t.desk.clipboard), onClipboard);
    if (onClipboard) {
        QVERIFY(t.desk.clipboard->hasImage());
        const QImage img = qvariant_cast<QImage>(t.desk.clipboard->imageData());
        // The metafile's size comes from makeWmf(), the others' from the 40 x 30 picture written
        // above.
        QCOMPARE(img.size(), file.endsWith(".wmf") ? QSize(100, 80) : QSize(40, 30));
        // A metafile is offered in its own format too, byte for byte, beside the image drawn from
        // it.
        if (file.endsWith(".wmf"))
            QCOMPARE(t.desk.clipboard->data("image/x-wmf"), before);
        // The file is offered too, as plain text by its path: a copy's where
        // it is, a cut's in the Trash as cut (a file manager's Paste moves it
        // out); a file deleted for good, or kept after a failed cut, is not.
        const bool offered = !cut || inTrash;
        const QString offeredPath = cut ? trashed : path;
        const QByteArray uri = fileUri(offeredPath);
        // Each address in this format ends with a carriage return and a line feed. Asking for a
        // format that was not offered gives an empty array, which is what the other branch
        // expects.
        QCOMPARE(t.desk.clipboard->data("text/uri-list"), offered ? uri + "\r\n" : QByteArray());
        // This format has the verb on its first line and then the address, with no line end after
        // it; the verb tells a file manager whether to move or to copy.
        QCOMPARE(t.desk.clipboard->data("x-special/gnome-copied-files"),
                 offered ? (cut ? "cut\n" : "copy\n") + uri : QByteArray());
        QCOMPARE(t.desk.clipboard->text(), offered ? offeredPath : QString());
    }
    if (fileKept)
        QCOMPARE(contents(path), before);
    else
        QVERIFY(!exists(path));
    // A cut takes its row out once the file is gone; nothing else changes.
    const bool rowGone = cut && caption.isEmpty();
    QCOMPARE(t.rowTexts(), (rowGone ? QStringList{"z.jpg"} : QStringList{file, "z.jpg"}));
    QCOMPARE(control<QLabel>(*t.w, "panel1")->text(), count);
    QVERIFY(exists(t.F + "z.jpg"));
}

void tst_fileops::clipboardUnavailable()
{
    struct NoClipboard : test::FakeDesktop {
        // The data is handed over for good with this call. A desktop that refuses it still has to
        // delete it, or it would leak.
        bool setClipboard(QMimeData* data) override
        {
            delete data;
            return false;
        }
    };
    test::Sandbox sb;
    AppPaths::setProgramDirForTesting(sb.path());
    test::RecordingMessages msgs;
    NoClipboard desk;
    MemorySettingsStore settings;
    test::DrivenPicker picker(desk);
    // Built by hand and not through Window, since that one always brings the ordinary fake
    // desktop. The order of the locals is the same: the window comes last and so goes first.
    frmMain w(msgs, desk, settings, picker, test::decoder());
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    test::listed(w);
    w.show();
    sb.makeDir("F");
    const QByteArray a = contents(sb.writePicture("F/a.jpg"));
    test::showFolder(w, sb.path() + "F");
    msgs.clear();
    control<QAction>(w, "mnuEdit_CutClipboard")->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].caption, QString("Error: 521"));
    // The clipboard comes before the removal. When it cannot be filled, a cut has to leave both
    // the file and its row alone.
    QCOMPARE(contents(sb.path() + "F/a.jpg"), a);
    QCOMPARE(w.fileModel().rowCount(), 1);
}

// ---- Nothing listed; folder commands ---------------------------------------------------------

void tst_fileops::emptyListEveryCommand()
{
    Window t;
    // The folder is not empty, only the list is: the text file is not a picture. A command that
    // worked on the folder and not on the list would touch it.
    t.sandbox.writeBytes("F/notes.txt", "not a picture");
    t.list();
    QCOMPARE(t.w->fileModel().rowCount(), 0);
    Picker picker(t.picker);
    picker.folder = t.sandbox.makeDir("D");
    // Both ways of deleting are tried, since each could handle an empty list in its own manner.
    for (const char* method : {"Recycle", "Delete"}) {
        t.settings.storeText("DeleteMethod", method);
        control<QAction>(*t.w, "mnuFilePopUp_Delete")->trigger();
    }
    control<QAction>(*t.w, "mnuFilePopUp_CopyTo")->trigger();
    control<QAction>(*t.w, "mnuFilePopUp_MoveTo")->trigger();
    control<QAction>(*t.w, "mnuEdit_CopyClipboard")->trigger();
    control<QAction>(*t.w, "mnuEdit_CutClipboard")->trigger();
    QVERIFY(t.msgs.shown.isEmpty());
    // Copy To and Move To have to give up before they ask for a folder, as there is nothing to put
    // into it.
    QCOMPARE(picker.shown, 0);
    QVERIFY(t.desk.trashed.isEmpty());
    // One clearing each for Copy and Cut: the clipboard is cleared even when there is no file to
    // put on it.
    QCOMPARE(t.desk.clipboardClears, 2);
    QCOMPARE(contents(t.F + "notes.txt"), QByteArray("not a picture"));
    QVERIFY(QDir(t.sandbox.path() + "D").isEmpty());
}

void tst_fileops::folderCommands()
{
    Window t;
    const QString sub = t.sandbox.makeDir("F/sub");
    t.sandbox.makeDir("F/other");
    test::showFolder(*t.w, sub);

    // The answer has to be waiting before the command runs, because the prompt is answered inside
    // the call to trigger().
    t.msgs.textAnswers << "made";
    control<QAction>(*t.w, "mnuDirPopUp_Create")->trigger();
    QVERIFY(QFileInfo(sub + "made").isDir());
    QVERIFY2(t.msgs.prompts.value(0).contains(sub), qPrintable(t.msgs.prompts.value(0)));

    // The tree's current folder is what the commands act on, wherever it is.
    test::showFolder(*t.w, sub);
    t.msgs.textAnswers << "renamed";
    control<QAction>(*t.w, "mnuDirPopUp_Rename")->trigger();
    // The folder made a moment ago has moved along with its parent.
    QVERIFY(QFileInfo(t.F + "renamed/made").isDir());
    QVERIFY(!exists(sub));
    // The tree and the window's own idea of the current folder must both follow the new name. The
    // deletion below relies on it, as it takes whatever folder is current.
    QCOMPARE(control<LTDirTree>(*t.w, "LTDirTree")->path(), t.F + "renamed/");
    QCOMPARE(t.w->currentFolder(), t.F + "renamed/");

    t.msgs.answers << MsgAnswer::Yes;
    control<QAction>(*t.w, "mnuDirPopUp_Delete")->trigger();
    // The path goes to the Trash without its closing slash.
    QCOMPARE(t.desk.trashed, QStringList{t.F + "renamed"});
    QVERIFY(QFileInfo(t.F + "other").isDir());
}

// ---- Names that look the same ---------------------------------------------------------

namespace {

// Pairs of names that show the same text: a byte that is not UTF-8 and the
// replacement character it is shown as; a composed and a decomposed accent.
void addLookAlikePairs(const QStringList& commands, const QByteArray& suffix)
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("target"); // the entry acted on
    QTest::addColumn<QByteArray>("twin");   // shown the same; must stay as it was
    // The byte ff cannot occur in UTF-8 and is shown as the replacement character, whose real
    // encoding is the second name. The other two write the accented letter as one character and as
    // a plain e with an accent added to it.
    const QByteArray ff("\xff"), fffd("\xef\xbf\xbd"), nfc("caf\xc3\xa9"), nfd("cafe\xcc\x81");
    // Each pair is listed both ways round. If code simply took the first of two names that look
    // alike, it would be right for one of them by luck, and the reversed row would catch it.
    const std::pair<const char*, std::pair<QByteArray, QByteArray>> pairs[] = {
        {"byte-ff", {ff, fffd}},
        {"u+fffd", {fffd, ff}},
        {"nfc", {nfc, nfd}},
        {"nfd", {nfd, nfc}},
    };
    // One row for each command and pair, tagged like "trash/byte-ff". The eleven file commands
    // thus make 44 rows, and the five folder commands make 20.
    for (const QString& command : commands)
        for (const auto& [tag, names] : pairs)
            QTest::newRow(qPrintable(command + '/' + tag)) << command << names.first + suffix << names.second + suffix;
}

bool reddish(const QColor& c)
{
    // The limits leave room for colours that shifted a little in scaling. Pure blue fails on its
    // red part, and white fails on its blue part.
    return c.red() > 200 && c.blue() < 80;
}

} // namespace

void tst_fileops::sameLookingNames_data()
{
    addLookAlikePairs({"trash", "delete", "rename", "rename-unchanged", "copy-to", "move-to", "cut", "copy", "preview",
                       "view", "thumbnail"},
                      ".bmp");
}

// Every command acts on the row's own file, never on the one that looks the
// same, in a folder whose own name is not UTF-8 either.
void tst_fileops::sameLookingNames()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, twin);
    Window t;
    // The folder and the destination have bytes in their names that are not UTF-8, so the exact
    // name must survive in the path and not just in the file's own part of it.
    const QString folder = t.F + pathFromNative("pics-\xfd") + '/';
    const QString dest = t.F + pathFromNative("dest-\xfe") + '/';
    QCOMPARE(native::makeFolder(folder), 0);
    QCOMPARE(native::makeFolder(dest), 0);
    // The sizes differ so that the clipboard, the preview and the viewer can be told apart by the
    // size of the picture they hold; the colours do the same for the thumbnails.
    const QSize targetSize(40, 30), twinSize(20, 40);
    // The pictures are written under plain names and then moved into place, because the sandbox
    // helper takes its names as text.
    placeAt(t.sandbox.writePicture("target.bmp", targetSize, Qt::red), folder, target);
    placeAt(t.sandbox.writePicture("twin.bmp", twinSize, Qt::blue), folder, twin);
    const QString targetPath = folder + pathFromNative(target), twinPath = folder + pathFromNative(twin);
    const QByteArray targetBytes = nativeContents(targetPath), twinBytes = nativeContents(twinPath);
    // Guards the test itself: with empty or equal contents the comparisons below could not tell
    // one file from the other.
    QVERIFY(!targetBytes.isEmpty() && !twinBytes.isEmpty() && targetBytes != twinBytes);

    QCOMPARE(test::showFolder(*t.w, folder), 0);
    QCOMPARE(pathToNative(t.w->currentFolder()), pathToNative(folder));
    QCOMPARE(t.w->fileModel().rowCount(), 2);
    int row = -1;
    // The row is looked up by bytes. How two names that look the same are sorted is not taken for
    // granted.
    for (int r = 0; r < 2; ++r)
        if (pathToNative(t.w->fileModel().text(r)) == target)
            row = r;
    QVERIFY2(row >= 0, "the target is listed by its own name");
    // Both rows show the same text for the two names.
    QCOMPARE(t.w->fileModel().data(t.w->fileModel().index(0, 0)).toString().normalized(QString::NormalizationForm_C),
             t.w->fileModel().data(t.w->fileModel().index(1, 0)).toString().normalized(QString::NormalizationForm_C));
    t.select({t.w->fileModel().text(row)}, t.w->fileModel().text(row));
    t.msgs.clear();

    // Whether the target is still under its own name afterwards. Each branch clears it where the
    // command takes the file away, and the common checks at the end use it.
    bool targetStays = true;
    if (command == "trash" || command == "delete") {
        t.settings.storeText("DeleteMethod", command == "trash" ? "Recycle" : "Delete");
        control<QAction>(*t.w, "mnuFilePopUp_Delete")->trigger();
        // The fake desktop only writes down what it is asked to trash, so the file itself stays
        // and the test looks at the path that was passed.
        if (command == "trash") {
            QCOMPARE(t.desk.trashed.size(), 1);
            QCOMPARE(pathToNative(t.desk.trashed[0]), pathToNative(targetPath));
        } else {
            targetStays = false;
        }
    } else if (command.startsWith("rename")) {
        control<FileListView>(*t.w, "lvFiles")->edit(t.w->fileModel().index(row, 0));
        auto* editor = control<FileListView>(*t.w, "lvFiles")->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // For "rename-unchanged" the editor's text is left alone and Return is pressed on the name
        // as shown, which is not always the name on the disk.
        if (command == "rename")
            editor->setText("renamed.bmp");
        QPointer<QLineEdit> open(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open || !open->isVisible());
        if (command == "rename") {
            targetStays = false;
            QCOMPARE(nativeContents(folder + "renamed.bmp"), targetBytes);
        } else {
            // Left as shown, the name keeps its bytes: nothing is renamed.
            QCOMPARE(pathToNative(t.w->fileModel().text(row)), target);
        }
    } else if (command == "copy-to" || command == "move-to") {
        Picker picker(t.picker);
        picker.folder = dest;
        (command == "copy-to" ? control<QAction>(*t.w, "mnuFilePopUp_CopyTo")
                              : control<QAction>(*t.w, "mnuFilePopUp_MoveTo"))
            ->trigger();
        QCOMPARE(picker.shown, 1);
        // The copy has the target's exact bytes as its name, so a name that went through text on
        // the way would be noticed here.
        QCOMPARE(nativeNames(dest), QList<QByteArray>{target});
        QCOMPARE(nativeContents(dest + pathFromNative(target)), targetBytes);
        targetStays = command == "copy-to";
    } else if (command == "cut" || command == "copy") {
        (command == "cut" ? control<QAction>(*t.w, "mnuEdit_CutClipboard")
                          : control<QAction>(*t.w, "mnuEdit_CopyClipboard"))
            ->trigger();
        QVERIFY(t.desk.clipboard && t.desk.clipboard->hasImage());
        // The size shows whose picture it is: 40 x 30 is the target, 20 x 40 its twin.
        QCOMPARE(qvariant_cast<QImage>(t.desk.clipboard->imageData()).size(), targetSize);
        // A cut hands the file by its own bytes to the (stand-in) Trash, which leaves it.
        if (command == "cut") {
            QCOMPARE(t.desk.trashed.size(), 1);
            QCOMPARE(pathToNative(t.desk.trashed[0]), pathToNative(targetPath));
        }
    } else if (command == "preview") {
        t.w->PreviewFile();
        QVERIFY(mf::test::previewSettled(*t.w));
        QCOMPARE(control<PreviewPane>(*t.w, "imgImage")->picture().naturalSize(), targetSize);
    } else if (command == "view") {
        t.w->PreviewFile();
        QVERIFY(mf::test::previewSettled(*t.w));
        control<QToolButton>(*t.w, "cmdView")->click();
        // The viewer is a child of the main window and is found by its object name; it has to hold
        // the same picture as the preview.
        frmDisplay* viewer = t.w->findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
        QVERIFY(viewer);
        QCOMPARE(viewer->picture().naturalSize(), targetSize);
    } else if (command == "thumbnail") {
        control<QToolButton>(*t.w, "cmdAddThumbnails")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t.w->thumbnails().isRunning(), 15000);
        // Both rows are checked, as two files that look alike could also end up sharing one
        // thumbnail.
        for (int r = 0; r < 2; ++r) {
            const QIcon icon = t.w->fileModel().data(t.w->fileModel().index(r, 0), Qt::DecorationRole).value<QIcon>();
            QVERIFY2(!icon.isNull(), "each row has its own thumbnail");
            const QImage img = icon.pixmap(t.w->imageList().imageSize()).toImage();
            // The point lies in the middle across and three quarters down, clear of the white top
            // left quarter of the sandbox's pictures. Only the target's row may be red there.
            QCOMPARE(reddish(img.pixelColor(img.width() / 2, img.height() * 3 / 4)), r == row);
        }
    }
    QVERIFY2(t.msgs.shown.isEmpty(), qPrintable(t.msgs.shown.value(0).text));
    // These checks hold for every command: the twin has kept its bytes, and it was never copied to
    // the destination.
    QCOMPARE(nativeContents(twinPath), twinBytes);
    QCOMPARE(native::pathExists(targetPath), targetStays);
    if (targetStays)
        QCOMPARE(nativeContents(targetPath), targetBytes);
    QVERIFY(!native::pathExists(dest + pathFromNative(twin)));
}

void tst_fileops::sameLookingFolders_data()
{
    // Folders have no extension, so the bare names are used.
    addLookAlikePairs({"open", "create", "rename", "rename-unchanged", "delete"}, "");
}

// The tree reaches a folder by its own name and its commands act on it alone.
void tst_fileops::sameLookingFolders()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, twin);
    Window t;
    const QString targetPath = t.F + pathFromNative(target), twinPath = t.F + pathFromNative(twin);
    QCOMPARE(native::makeFolder(targetPath), 0);
    QCOMPARE(native::makeFolder(twinPath), 0);
    // The pictures in the two folders have different names, so the list tells which of the folders
    // was really opened. The slash is added because placeAt only joins the two parts.
    placeAt(t.sandbox.writePicture("target.bmp"), targetPath + '/', "t.bmp");
    placeAt(t.sandbox.writePicture("twin.bmp"), twinPath + '/', "w.bmp");
    // The names on the disk before the command, already sorted; compared again at the end.
    const QList<QByteArray> both = nativeNames(t.F, native::EntryKind::Folders);

    QCOMPARE(test::showFolder(*t.w, targetPath), 0);
    QCOMPARE(pathToNative(control<LTDirTree>(*t.w, "LTDirTree")->path()), pathToNative(targetPath) + '/');
    QCOMPARE(t.w->fileModel().rowCount(), 1);
    QCOMPARE(t.w->fileModel().text(0), QString("t.bmp"));
    // The tree may mark the folder a little later than the list is filled, so the test polls for a
    // valid index before it reads the path from it.
    QTRY_VERIFY(control<LTDirTree>(*t.w, "LTDirTree")->currentIndex().isValid());
    QCOMPARE(pathToNative(control<LTDirTree>(*t.w, "LTDirTree")
                              ->folderModel()
                              ->filePath(control<LTDirTree>(*t.w, "LTDirTree")->currentIndex())),
             pathToNative(targetPath));

    // Only a rename changes this level. A new folder is made one level down, and the fake desktop
    // does not really remove what it is asked to trash.
    QList<QByteArray> folders = both;
    if (command == "create") {
        t.msgs.textAnswers << "made";
        control<QAction>(*t.w, "mnuDirPopUp_Create")->trigger();
        QCOMPARE(nativeNames(targetPath, native::EntryKind::Folders), QList<QByteArray>{"made"});
        QCOMPARE(pathToNative(control<LTDirTree>(*t.w, "LTDirTree")->path()), pathToNative(targetPath) + "/made/");
        QVERIFY(nativeNames(twinPath, native::EntryKind::Folders).isEmpty());
    } else if (command.startsWith("rename")) {
        // The prompt shows the name as text; typed back unchanged it renames nothing.
        t.msgs.textAnswers << (command == "rename" ? QString("renamed") : displayName(pathFromNative(target)));
        control<QAction>(*t.w, "mnuDirPopUp_Rename")->trigger();
        if (command == "rename") {
            // The new name may sort before or after the twin, so the expected list is sorted the
            // way nativeNames does it.
            folders = {QByteArray("renamed"), twin};
            std::sort(folders.begin(), folders.end());
            QCOMPARE(nativeNames(t.F + "renamed"), QList<QByteArray>{"t.bmp"});
            QCOMPARE(control<LTDirTree>(*t.w, "LTDirTree")->path(), t.F + "renamed/");
        }
    } else if (command == "delete") {
        t.msgs.answers << MsgAnswer::Yes;
        control<QAction>(*t.w, "mnuDirPopUp_Delete")->trigger();
        QCOMPARE(t.desk.trashed.size(), 1);
        QCOMPARE(pathToNative(t.desk.trashed[0]), pathToNative(targetPath));
        QCOMPARE(t.msgs.shown.size(), 1); // the question
        // The question is taken out of the record, so that the common check below still finds it
        // empty.
        QVERIFY(t.msgs.shown.takeFirst().text.contains(displayName(targetPath)));
    }
    QVERIFY2(t.msgs.shown.isEmpty(), qPrintable(t.msgs.shown.value(0).text));
    QCOMPARE(nativeNames(t.F, native::EntryKind::Folders), folders);
    QCOMPARE(nativeNames(twinPath), QList<QByteArray>{"w.bmp"});
}

// A drag out of the list hands over the files themselves, by their exact bytes.
void tst_fileops::dragHandsOverTheFiles()
{
    Window t;
    t.sandbox.writePicture("F/b 1.jpg");
    t.sandbox.writePicture("F/a.jpg");
    const QString odd = pathFromNative(QFile::encodeName(t.F) + "\xff.bmp");
    // The file is made under a plain name and then given the odd one, as in the tests above,
    // because only the native call takes a name with the byte ff.
    QVERIFY(QFile::copy(t.F + "a.jpg", t.F + "c.jpg"));
    QVERIFY(native::renameNoReplace(t.F + "c.jpg", odd) == 0);
    t.list();
    QCOMPARE(t.rowTexts().size(), 3);
    FileListModel& m = t.w->fileModel();
    QVERIFY(m.supportedDragActions() & Qt::CopyAction);
    QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsDragEnabled);
    // The second index is another column of the same row. A selected row reaches the model once
    // for each column, but its file may be handed over only once.
    std::unique_ptr<QMimeData> data(m.mimeData(
        {m.index(t.rowOf("b 1.jpg"), 0), m.index(t.rowOf("b 1.jpg"), 1), m.index(t.rowOf(odd.mid(t.F.size())), 0)}));
    QVERIFY(data);
    const QByteArray folder = fileUri(t.F);
    // The space becomes %20, and the byte that is not UTF-8 becomes %FF, so a program that takes
    // the drop can get back to the exact name. The files come in the order of the indexes.
    QCOMPARE(data->data("text/uri-list"), folder + "b%201.jpg\r\n" + folder + "%FF.bmp\r\n");

    // A drop that copied leaves the list as it is; one that moved the file
    // away (Shift held) lists the folder again.
    t.select({"a.jpg"}, "a.jpg");
    // Replaces the real drag, which would wait for a mouse, and plays the receiver by returning
    // what it did with the files.
    control<FileListView>(*t.w, "lvFiles")->runDrag = [](QDrag&) { return Qt::CopyAction; };
    QCOMPARE(control<FileListView>(*t.w, "lvFiles")->dragSelection(), Qt::CopyAction);
    QCOMPARE(t.rowTexts().size(), 3);
    control<FileListView>(*t.w, "lvFiles")->runDrag = [&](QDrag& drag) {
        const QList<QByteArray> uris = drag.mimeData()->data("text/uri-list").split('\n');
        // The comparison has a small function of its own because the macro returns without a value
        // when it fails, while the function around it has to return an action. The trim removes
        // the carriage return that the split leaves.
        [&] { QCOMPARE(uris.first().trimmed(), folder + "a.jpg"); }();
        // Does what a receiver does when it moves a file: by the time the drag returns, the file
        // is gone from the folder.
        QFile::rename(t.F + "a.jpg", t.sandbox.path() + "moved.jpg");
        return Qt::MoveAction;
    };
    QCOMPARE(control<FileListView>(*t.w, "lvFiles")->dragSelection(), Qt::MoveAction);
    test::listed(*t.w);
    QCOMPARE(t.rowOf("a.jpg"), -1);
    // The two left are "b 1.jpg" and the one with the odd name.
    QCOMPARE(t.rowTexts().size(), 2);
}

void tst_fileops::setAsBackground_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("already"); // what the backgrounds folder holds first: "", "same", "other"
    QTest::addColumn<QString>("fails");   // the desktop's refusal, if any
    QTest::addColumn<QString>("copy");    // the copy handed to the desktop ("" for none)
    QTest::newRow("jpeg copied as it is") << "sky.jpg"
                                          << ""
                                          << ""
                                          << "sky.jpg";
    // Pictures the desktop gets in another format take the new extension: planet.wmf is handed
    // over as planet.png, while a JPEG keeps its name and its bytes.
    QTest::newRow("metafile drawn to png") << "planet.wmf"
                                           << ""
                                           << ""
                                           << "planet.png";
    QTest::newRow("svg drawn to png") << "hills.svg"
                                      << ""
                                      << ""
                                      << "hills.png";
    QTest::newRow("tiff drawn to png") << "sky.tif"
                                       << ""
                                       << ""
                                       << "sky.png";
    QTest::newRow("icon drawn to png") << "star.ico"
                                       << ""
                                       << ""
                                       << "star.png";
    QTest::newRow("same copy there already") << "sky.jpg"
                                             << "same"
                                             << ""
                                             << "sky.jpg";
    // The file already there belongs to another picture and may still be in use as a background,
    // so the new copy goes to a free name beside it.
    QTest::newRow("name taken by another") << "sky.jpg"
                                           << "other"
                                           << ""
                                           << "sky-2.jpg";
    // The desktop is still asked here, so the copy has its name in the table although it must be
    // gone again at the end.
    QTest::newRow("desktop refuses") << "sky.jpg"
                                     << ""
                                     << "no portal here"
                                     << "sky.jpg";
    QTest::newRow("damaged picture") << "bad.jpg"
                                     << ""
                                     << ""
                                     << "";
}

// The copy in the backgrounds folder is what the desktop shows, so the
// wallpaper survives the picture being deleted from the collection.
void tst_fileops::setAsBackground()
{
    QFETCH(QString, name);
    QFETCH(QString, already);
    QFETCH(QString, fails);
    QFETCH(QString, copy);
    Window t;
    const QString path = t.F + name;
    if (name.endsWith(".wmf")) {
        WmfRecorder wmf(200, 100);
        wmf.setBrush(Qt::blue);
        wmf.rectangle(QRect(0, 0, 200, 100));
        QVERIFY(wmf.save(path));
    } else if (name.endsWith(".svg")) {
        t.sandbox.writeBytes("F/" + name, "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                          "<rect width='100' height='100' fill='blue'/>"
                                          "<rect x='100' width='100' height='100' fill='lime'/></svg>");
    } else if (name == "bad.jpg") {
        // It opens the way a JPEG does but holds nothing that can be decoded, so neither the name
        // nor the first bytes give it away.
        t.sandbox.writeBytes("F/bad.jpg", QByteArray("\xff\xd8\xff\xe0garbage", 12));
    } else {
        t.sandbox.writePicture("F/" + name, QSize(64, 48), Qt::red);
    }
    const QString folder = WallpaperCommand::backgroundsFolder();
    // Checked before anything is written there; a folder outside the sandbox would be the tester's
    // own.
    QVERIFY(folder.startsWith(t.sandbox.path()));
    if (!already.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        // "same" puts the picture itself there, which has to be used again under its name. "other"
        // puts different bytes under that name; the sandbox helper wants a path below its own
        // folder, so the front part is cut off.
        if (already == "same")
            QVERIFY(QFile::copy(path, folder + name));
        else
            t.sandbox.writeBytes(folder.mid(t.sandbox.path().size()) + name, "another picture");
    }
    t.desk.wallpaperError = fails;
    t.list();
    t.w->setCurrentRow(t.rowOf(name), true);
    control<QAction>(*t.w, "mnuFilePopUp_Background")->trigger();

    // A picture that cannot be read gives one message, no request to the desktop and no file left
    // in the backgrounds folder.
    if (copy.isEmpty()) {
        QVERIFY(t.desk.wallpapers.isEmpty());
        QCOMPARE(t.msgs.shown.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + name));
        return;
    }
    QCOMPARE(t.desk.wallpapers, QStringList{folder + copy});
    if (!fails.isEmpty()) {
        QCOMPARE(t.msgs.shown.size(), 1);
        QVERIFY2(t.msgs.shown[0].text.contains(fails), qPrintable(t.msgs.shown[0].text));
        QVERIFY(!QFileInfo::exists(folder + copy)); // the copy made for it went again
        return;
    }
    QVERIFY(t.msgs.shown.isEmpty());
    const QImage shown(folder + copy);
    QVERIFY(!shown.isNull());
    // A vector picture of 200 x 100 is scaled by 6.4 to the screen's width of 1280, and its height
    // follows to 640.
    if (name.endsWith(".wmf") || name.endsWith(".svg")) // drawn at the screen's size, not the picture's own
        QCOMPARE(shown.size(), QSize(1280, 640));
    if (name.endsWith(".svg")) { // and drawn there: sharp where its halves meet
        // The halves meet at 640, so pixel 639 is still pure blue and pixel 640 pure lime. An
        // image drawn small and then enlarged would have mixed colours there.
        QCOMPARE(shown.pixel(639, 320), qRgb(0, 0, 255));
        QCOMPARE(shown.pixel(640, 320), qRgb(0, 255, 0));
    }
    if (already == "other") {
        QFile other(folder + name);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("another picture"));
    }
    if (name.endsWith(".jpg")) {
        QFile a(path), b(folder + copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }
    // The original goes, and the copy the desktop was given has to outlast it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFileInfo::exists(folder + copy));
}

void tst_fileops::backgroundFitRemembered_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("remembered"); // "" for none stored
    QTest::addColumn<BackgroundFit>("asked");
    QTest::newRow("nothing remembered: fill") << QSize(1600, 1200) << "" << BackgroundFit::Fill;
    QTest::newRow("remembered stretch") << QSize(1600, 1200) << "stretch" << BackgroundFit::Stretch;
    // The stored fill would blow up a picture of 48 x 48, so it is centred instead. Tile in the
    // next row is respected, as it repeats the picture at its own size.
    QTest::newRow("small picture centred") << QSize(48, 48) << "fill" << BackgroundFit::Centre;
    QTest::newRow("small picture keeps tile") << QSize(48, 48) << "tile" << BackgroundFit::Tile;
    // A stored word that is not one of the known fits counts as if nothing had been stored.
    QTest::newRow("nonsense stored: fill") << QSize(1600, 1200) << "zoomed" << BackgroundFit::Fill;
}

// The plain item sets at once with the fit the dialog last chose.
void tst_fileops::backgroundFitRemembered()
{
    QFETCH(QSize, picture);
    QFETCH(QString, remembered);
    QFETCH(BackgroundFit, asked);
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    MemorySettingsStore settings;
    if (!remembered.isEmpty())
        settings.setBackgroundFit(remembered);
    const QString path = sandbox.writePicture("p.png", picture);
    WallpaperCommand::run(path, desk, msgs, settings, test::decoder(), nullptr);
    QCOMPARE(desk.wallpaperRequests.size(), 1);
    QCOMPARE(desk.wallpaperRequests[0].fit, asked);
    // An empty screen name stands for all screens; the plain command never picks one.
    QCOMPARE(desk.wallpaperRequests[0].screen, QString());
    QVERIFY(msgs.shown.isEmpty());
}

// While the desktop has not answered, the pointer is busy and a second
// request is refused with a message; the answer ends both.
void tst_fileops::oneBackgroundRequestAtATime()
{
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    MemorySettingsStore settings;
    const QString path = sandbox.writePicture("p.png", QSize(1600, 1200));
    // The fake desktop now keeps its answer back until heldWallpaper() is called, which leaves
    // time to look at the state in between. The error is what it will answer with.
    desk.holdWallpaper = true;
    desk.wallpaperError = "the portal did not answer";
    WallpaperCommand::run(path, desk, msgs, settings, test::decoder(), nullptr);
    QVERIFY(WallpaperCommand::busy());
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    WallpaperCommand::run(path, desk, msgs, settings, test::decoder(), nullptr);
    // The second request never got as far as the desktop; it ended in a message.
    QCOMPARE(desk.wallpapers.size(), 1);
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.shown[0].text.contains("not answered"));
    // Delivers the refusal now. The busy state and the pointer have to be put back on a failure
    // just as on a success.
    desk.heldWallpaper();
    QVERIFY(!WallpaperCommand::busy());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(msgs.shown.size(), 2);
    QVERIFY(msgs.shown[1].text.contains("the portal did not answer"));
    QVERIFY(!QFileInfo::exists(desk.wallpapers[0])); // the copy made for it went again
}

void tst_fileops::backgroundDialog_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QStringList>("fits"); // offered
    QTest::addColumn<QString>("starts");   // the fit it starts at
    QTest::addColumn<int>("targets");      // desktop / lock screen / both offered
    QTest::addColumn<bool>("screenChoice");
    // The fits offered everywhere. Span is added in the rows where the desktop knows it and there
    // is more than one screen for it to cover.
    const QStringList five{"Fill", "Fit", "Stretch", "Centre", "Tile"};
    QTest::newRow("gnome, one screen") << "GNOME" << QStringList{"HDMI-1"} << QSize(1600, 1200) << five << "Fill" << 3
                                       << false;
    QTest::newRow("gnome, two screens: span") << "GNOME" << QStringList{"HDMI-1", "DP-2"} << QSize(1600, 1200)
                                              << five + QStringList{"Span"} << "Fill" << 3 << true;
    QTest::newRow("lxqt: one picture for all")
        << "LXQt" << QStringList{"HDMI-1", "DP-2"} << QSize(1600, 1200) << five << "Fill" << 1 << false;
    QTest::newRow("plasma: no span, per screen")
        << "KDE" << QStringList{"HDMI-1", "DP-2"} << QSize(1600, 1200) << five << "Fill" << 3 << true;
    QTest::newRow("xfce: no lock screen") << "XFCE" << QStringList{"HDMI-1", "DP-2"} << QSize(1600, 1200)
                                          << five + QStringList{"Span"} << "Fill" << 1 << true;
    QTest::newRow("small picture starts centred")
        << "MATE" << QStringList{"HDMI-1"} << QSize(32, 32) << five << "Centre" << 1 << false;
}

// The dialog offers what the desktop can do, starts a small picture at
// Centre, warns when a fit blows it up, and remembers the fit it set with.
void tst_fileops::backgroundDialog()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, screens);
    QFETCH(QSize, picture);
    QFETCH(QStringList, fits);
    QFETCH(QString, starts);
    QFETCH(int, targets);
    QFETCH(bool, screenChoice);
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.desktopKind = desktop;
    desk.screenList.clear();
    // The screens stand side by side, each starting 1280 further right than the last: the first at
    // 0, the second at 1280. The list's length before the new entry gives the place.
    for (const QString& name : screens)
        desk.screenList.append({name, "Maker Model", QRect(int(desk.screenList.size()) * 1280, 0, 1280, 1024)});
    MemorySettingsStore settings;
    const QString path = sandbox.writePicture("p.png", picture);
    // The function plays the user while the dialog is open; returning true accepts the dialog, and
    // false cancels it.
    WallpaperCommand::runDialog(path, desk, msgs, settings, test::decoder(), nullptr, [&](frmBackground& dialog) {
        QStringList offered;
        for (int i = 0; i < dialog.fitBox()->count(); ++i)
            offered << dialog.fitBox()->itemText(i);
        // The checks sit in a function of their own because a failing one returns without a value,
        // and the function around them has to return a bool. After a failure the dialog is still
        // carried through to its end.
        [&] {
            QCOMPARE(offered, fits);
            QCOMPARE(dialog.fitBox()->currentText(), starts);
            QCOMPARE(dialog.targetBox()->count(), targets);
            // isHidden() asks about the box itself, while isVisible() would also depend on whether
            // the dialog is on the screen.
            QCOMPARE(!dialog.screenBox()->isHidden(), screenChoice);
            QCOMPARE(dialog.warning()->isHidden(), true);
        }();
        dialog.fitBox()->setCurrentIndex(dialog.fitBox()->findText("Fill"));
        [&] {
            // The warning belongs to the small picture only, which is the one that starts at
            // Centre: Fill would enlarge its 32 x 32 pixels, and the text names that size.
            QCOMPARE(dialog.warning()->isHidden(), starts != "Centre");
            if (starts == "Centre")
                QVERIFY2(dialog.warning()->text().contains("32 x 32"), qPrintable(dialog.warning()->text()));
        }();
        // All rows end with Tile, which differs from each starting fit, so the request and the
        // remembered value must come from this choice.
        dialog.fitBox()->setCurrentIndex(dialog.fitBox()->findText("Tile"));
        if (screenChoice)
            dialog.screenBox()->setCurrentIndex(dialog.screenBox()->findText("DP-2 (Maker Model)"));
        return true;
    });
    QCOMPARE(desk.wallpaperRequests.size(), 1);
    // XFCE and Plasma take the screen; GNOME and MATE get one composed image, spanned.
    const bool composed = screenChoice && (desktop == "GNOME" || desktop == "MATE");
    QCOMPARE(desk.wallpaperRequests[0].fit, composed ? BackgroundFit::Span : BackgroundFit::Tile);
    QCOMPARE(desk.wallpaperRequests[0].screen, screenChoice && !composed ? QString("DP-2") : QString());
    // The user's own choice is remembered, also where the request itself was sent as Span because
    // the image had been composed for all the screens.
    QCOMPARE(settings.backgroundFit(), QString("tile"));
}

// Choosing a screen in the dialog that was set before chooses the fit it
// was set with; a picture set on all screens is every screen's picture
// with its fit.
void tst_fileops::backgroundDialogStyleAndWorkspaces_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("styles");     // empty: not offered
    QTest::addColumn<QStringList>("workspaces"); // empty: not offered
    const QStringList styles{"Both", "Light", "Dark"}, workspaces{"all workspaces", "this workspace"};
    QTest::newRow("gnome: light and dark") << "GNOME" << styles << QStringList();
    QTest::newRow("xfce: workspaces") << "XFCE" << QStringList() << workspaces;
    QTest::newRow("mate: neither") << "MATE" << QStringList() << QStringList();
}

// GNOME's dark style picture and XFCE's workspaces are offered where the
// desktop has them, and the choice goes with the request.
void tst_fileops::backgroundDialogStyleAndWorkspaces()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, styles);
    QFETCH(QStringList, workspaces);
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.desktopKind = desktop;
    MemorySettingsStore settings;
    const QString path = sandbox.writePicture("p.png", QSize(1600, 1200));
    WallpaperCommand::runDialog(path, desk, msgs, settings, test::decoder(), nullptr, [&](frmBackground& dialog) {
        // A hidden box counts as offering nothing, whatever entries it may hold, so an empty list
        // in the table means that the user does not see it.
        auto offered = [](QComboBox* box) {
            QStringList items;
            for (int i = 0; i < box->count() && !box->isHidden(); ++i)
                items << box->itemText(i);
            return items;
        };
        [&] {
            QCOMPARE(offered(dialog.styleBox()), styles);
            QCOMPARE(offered(dialog.workspaceBox()), workspaces);
        }();
        // Both boxes are set on each desktop, also where they are hidden. The checks on the
        // request then show that a hidden box has no effect: the style stays Both, and all
        // workspaces are meant.
        dialog.styleBox()->setCurrentIndex(dialog.styleBox()->findText("Dark"));
        dialog.workspaceBox()->setCurrentIndex(dialog.workspaceBox()->findText("this workspace"));
        return true;
    });
    QCOMPARE(desk.wallpaperRequests.size(), 1);
    QCOMPARE(desk.wallpaperRequests[0].style, styles.isEmpty() ? BackgroundStyle::Both : BackgroundStyle::Dark);
    QCOMPARE(desk.wallpaperRequests[0].allWorkspaces, workspaces.isEmpty());
}

void tst_fileops::backgroundDialogStartsEachScreenAtItsFit()
{
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.desktopKind = "XFCE";
    desk.screenList = {{"HDMI-1", "", QRect(0, 0, 1280, 1024)}, {"DP-2", "", QRect(1280, 0, 1280, 1024)}};
    MemorySettingsStore settings;
    const QString path = sandbox.writePicture("p.png", QSize(1600, 1200));
    // Each step: the screen to choose (empty: all), the fit it should start
    // at, and the fit to set it with (empty: cancel).
    struct Step {
        // Only the last step's fit is used, since a dialog is closed once; the steps before it
        // just visit a screen and note the fit shown there.
        QString screen, starts, sets;
    };
    // Runs one dialog through its steps. The result is empty when each screen started at the
    // expected fit; otherwise it lists what was seen and what was wanted, so that the failing
    // comparison prints both.
    auto dialog = [&](const QList<Step>& steps) {
        QStringList seen, wanted;
        WallpaperCommand::runDialog(path, desk, msgs, settings, test::decoder(), nullptr, [&](frmBackground& d) {
            QString sets;
            for (const Step& step : steps) {
                // The entries are found by the screen name stored with them and not by their text;
                // the empty name is the entry for all screens.
                d.screenBox()->setCurrentIndex(d.screenBox()->findData(step.screen));
                seen << step.screen + ": " + d.fitBox()->currentText();
                wanted << step.screen + ": " + step.starts;
                sets = step.sets;
            }
            d.fitBox()->setCurrentIndex(d.fitBox()->findText(sets));
            // An empty fit in the last step cancels the dialog.
            return !sets.isEmpty();
        });
        return seen == wanted ? QString() : seen.join(", ") + " instead of " + wanted.join(", ");
    };
    // Nothing has been set yet, so it starts at Fill. From here on the calls build on each other,
    // and their order matters.
    QCOMPARE(dialog({{"HDMI-1", "Fill", "Stretch"}}), QString());
    QCOMPARE(dialog({{"DP-2", "Stretch", "Tile"}}), QString()); // not set before: as chosen
    QCOMPARE(desk.wallpaperRequests.last().screen, QString("DP-2"));
    // A walk through the screens without setting anything. Stretch for HDMI-1 and Tile for DP-2
    // come back each time they are chosen. At the last step "all screens" has no fit of its own
    // and keeps the Stretch that was showing.
    QCOMPARE(dialog({{"", "Tile", ""},
                     {"HDMI-1", "Stretch", ""},
                     {"DP-2", "Tile", ""},
                     {"HDMI-1", "Stretch", ""},
                     {"", "Stretch", ""}}),
             QString());
    // Still the two requests from before, so the cancelled walk set nothing.
    QCOMPARE(desk.wallpaperRequests.size(), 2);
    QCOMPARE(dialog({{"", "Tile", "Fit"}}), QString());
    // DP-2 had been set with Tile, but the picture for all screens has replaced that, so it now
    // starts at Fit.
    QCOMPARE(dialog({{"DP-2", "Fit", "Centre"}}), QString());
    // "All screens" starts at the fit used last, Centre, while HDMI-1 still has the Fit it got
    // with the common picture.
    QCOMPARE(dialog({{"", "Centre", ""}, {"HDMI-1", "Fit", ""}}), QString());
    QVERIFY(msgs.shown.isEmpty());
}

// MATE keeps one picture for all screens: a picture for one screen becomes
// one image of both, set spanned; the other screen keeps its own picture,
// and a remembered picture that is gone gives way to the new one.
void tst_fileops::onePictureForOneScreen()
{
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.desktopKind = "MATE";
    // A screen of 200 x 100 with one of 100 x 100 to its right, so the composed image is 300 x 100
    // and DP-2 starts at x = 200.
    desk.screenList = {{"HDMI-1", "", QRect(0, 0, 200, 100)}, {"DP-2", "", QRect(200, 0, 100, 100)}};
    // The size of the first screen, in twips at 15 to a pixel.
    desk.screen = QSize(200 * 15, 100 * 15);
    MemorySettingsStore settings;
    const QString red = sandbox.writePicture("red.png", QSize(400, 200), Qt::red);
    const QString blue = sandbox.writePicture("blue.png", QSize(50, 50), Qt::blue);
    // Sets a picture on one screen and reads back the image file that the desktop was given, so
    // the checks look at real pixels.
    auto setOn = [&](const QString& picture, const QString& screen, BackgroundFit fit) {
        BackgroundRequest r;
        r.fit = fit;
        r.screen = screen;
        WallpaperCommand::run(picture, r, desk, msgs, settings, test::decoder(), nullptr);
        return QImage(desk.wallpapers.last());
    };
    QImage shown = setOn(red, "HDMI-1", BackgroundFit::Fill);
    // The desktop is not asked for what the user chose. It gets one image for all screens, to be
    // spanned, and the chosen screen and fit are already worked into it.
    QCOMPARE(desk.wallpaperRequests.last().fit, BackgroundFit::Span);
    QCOMPARE(desk.wallpaperRequests.last().screen, QString());
    QCOMPARE(shown.size(), QSize(300, 100));
    // (The sandbox's pictures have a white top left quarter: the points avoid it.)
    QCOMPARE(shown.pixel(150, 80), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(290, 90), qRgb(255, 0, 0)); // no choice for DP-2 yet: the same picture

    shown = setOn(blue, "DP-2", BackgroundFit::Centre);
    QCOMPARE(shown.pixel(150, 80), qRgb(255, 0, 0)); // HDMI-1 keeps red
    // The blue picture, 50 x 50, is centred on DP-2 and covers 225 to 275 across and 25 to 75
    // down. The point is inside it and past its white quarter.
    QCOMPARE(shown.pixel(260, 60), qRgb(0, 0, 255));
    QCOMPARE(shown.pixel(205, 5), qRgb(0, 0, 0)); // around the centred picture

    // HDMI-1's copy is gone: DP-2's new picture takes its place there.
    QVERIFY(QFile::remove(WallpaperCommand::backgroundsFolder() + "red.png"));
    shown = setOn(blue, "DP-2", BackgroundFit::Stretch);
    QCOMPARE(shown.pixel(150, 80), qRgb(0, 0, 255));
    // Stretched, the picture now reaches this corner of DP-2, which lay outside it while it was
    // centred.
    QCOMPARE(shown.pixel(290, 90), qRgb(0, 0, 255));
    QVERIFY(msgs.shown.isEmpty());

    // A refusal keeps the choices as they were and leaves no image behind.
    const QString before = settings.screenBackgrounds();
    desk.wallpaperError = "refused";
    setOn(red, "HDMI-1", BackgroundFit::Tile);
    QCOMPARE(settings.screenBackgrounds(), before);
    QVERIFY(!QFileInfo::exists(desk.wallpapers.last()));
}

// The menus run the program's own command line; the program here is a
// stand-in script that records its arguments and fails --next-background
// the way the real one does when nothing rotates.
void tst_fileops::rotationFromTheMenus()
{
    test::Sandbox sandbox;
    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.desktopKind = "XFCE";
    // A second screen, so that the choice of a picture for each screen is offered at all.
    desk.screenList.append({"DP-2", "", QRect(1280, 0, 1280, 1024)});
    MemorySettingsStore settings;
    settings.setBackgroundFit("tile");
    const QString log = sandbox.filePath("calls");
    const QString program = sandbox.filePath("marrowfen-browser");
    // Each run adds one line with its arguments to the log. For --next-background it also writes a
    // message to the error output, headed by the program's name, and exits with 1; otherwise it
    // exits with 0.
    sandbox.writeBytes("marrowfen-browser", ("#!/bin/sh\necho \"$*\" >> '" + log +
                                             "'\n[ \"$1\" = --next-background ] && { echo 'marrowfen-browser: no "
                                             "rotating background is set up.' >&2; exit 1; }\nexit 0\n")
                                                .toUtf8());
    // Without the right to execute, the script could not be started as a program.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RotationCommands commands(program, msgs, desk, settings);
    QSignalSpy finished(&commands, &RotationCommands::finished);
    const CategoryArray categories{{"Wood", "/pics/wood/"}, {"Stone", "/pics/stone/"}};
    // Minutes typed outside 5 to 1440 stay as typed, and Start refuses them
    // with the range; the range also stands under the box.
    QStringList typed;
    commands.answer = [&](frmRotation& dialog) {
        // The dialog has to be on the screen, as the check on the range below asks for real
        // visibility.
        dialog.show();
        // The button is clicked, not accept() called, because the check of the minutes belongs to
        // what the button does.
        auto start = [&] { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };
        // The old text is selected and typed over, then Start is pressed. The box is read only
        // after that, which shows whether a refused number was changed behind the user's back.
        auto type = [&](const QString& text) {
            dialog.minutesBox()->selectAll();
            QTest::keyClicks(dialog.minutesBox(), text);
            start();
            typed << dialog.minutesBox()->text();
        };
        [&] {
            QCOMPARE(dialog.categoryBox()->currentText(), QString("Stone"));
            QCOMPARE(dialog.fitBox()->currentText(), QString("Tile"));
            QVERIFY(!dialog.perScreenBox()->isHidden());
            QVERIFY(dialog.minutesRange()->isVisible());
            QCOMPARE(dialog.minutesRange()->text(), QString("From 5 to 1440 minutes (a day)"));
        }();
        // Two values below the range, one of them right under its edge, and the first one above
        // it. Should one be accepted, the dialog is over, and leaving early makes the list of
        // typed texts too short, so the test fails further down.
        for (const QString& wrong : {QString("1"), QString("4"), QString("1441")}) {
            type(wrong);
            if (dialog.result() == QDialog::Accepted)
                return true;
        }
        dialog.shuffleBox()->setChecked(true);
        dialog.perScreenBox()->setChecked(true);
        // The upper end itself is allowed, so this one closes the dialog.
        type("1440");
        return dialog.result() == QDialog::Accepted;
    };
    // The index picks the category that the dialog starts with: 1 is "Stone".
    commands.useAsRotating(categories, 1, nullptr);
    QCOMPARE(typed, (QStringList{"1 minutes", "4 minutes", "1441 minutes", "1440 minutes"}));
    // One message for each refused number and none for the 1440 that was accepted.
    QCOMPARE(msgs.shown.size(), 3);
    for (const test::ShownMessage& m : std::as_const(msgs.shown)) {
        QCOMPARE(m.text, QString("Please enter a number of minutes from 5 to 1440 (a day)."));
        QCOMPARE(m.icon, MsgIcon::Exclamation);
    }
    msgs.clear();
    QVERIFY(commands.running());
    // Called while the first command is still running, so it is refused with a message; the log
    // below shows that no second program was started for it.
    commands.stop(nullptr); // one command at a time
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(finished.wait(10000));
    // The signal's first value is the program's exit code.
    QCOMPARE(finished.last().value(0).toInt(), 0);
    commands.next(nullptr);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().value(0).toInt(), 1);
    QCOMPARE(msgs.shown.size(), 2);
    // The program's own message reaches the user without the program's name in front and with a
    // capital letter at the start.
    QCOMPARE(msgs.shown[1].text, QString("No rotating background is set up."));
    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // Exactly two lines, one for each command that really ran. The first has all the choices from
    // the dialog: the folder of "Stone", the minutes, both boxes and the fit.
    QCOMPARE(
        QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts),
        (QStringList{"--rotate /pics/stone/ --every 1440 --shuffle --per-screen --fit tile", "--next-background"}));
    // A failed command has to give the ordinary pointer back too.
    QVERIFY(!QApplication::overrideCursor());
    commands.useAsRotating({}, 0, nullptr);
    QVERIFY(msgs.shown.last().text.contains("no categories"));
}

// The class is declared in this source file and not in a header, so the code that Qt generates for
// its signals and slots is included right below.
QTEST_MAIN(tst_fileops)
#include "tst_fileops.moc"
