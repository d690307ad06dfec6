// The file list follows its folder as other programs change it, on a real
// X server with the real main window: files copied in, deleted and rewritten
// by another process, a file still being written, thumbnails for new rows,
// and a FUSE mount where only the periodic check can see other clients.

#include "browser/FolderChanges.h"
#include "browser/FolderTreeModel.h"
#include "browser/FolderUpdates.h"
#include "browser/LTDirTree.h"
#include "common/HeldMount.h"
#include "common/MainWindowFixture.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "viewer/frmDisplay.h"

#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace mf;

namespace {

struct Fixture : test::MainWindowFixture {
    QString pics;
    QString spare; // pictures outside the folder, for other programs to copy in

    Fixture() : MainWindowFixture("prog")
    {
        pics = sandbox.makeDir("pics");
        spare = sandbox.makeDir("spare");
        sandbox.writePicture("pics/a.jpg", QSize(64, 48), Qt::red);
        sandbox.writePicture("pics/b.png", QSize(30, 30), Qt::green);
        sandbox.writePicture("pics/d.png", QSize(20, 10), Qt::blue);
        sandbox.writePicture("spare/c.png", QSize(40, 40), Qt::yellow);
        sandbox.writePicture("spare/big.png", QSize(90, 70), Qt::magenta);
    }
};

// Runs a command as another program would: a process of its own.
void run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

using test::rowTexts;

QString count(frmMain& w)
{
    return control<QLabel>(w, "panel1")->text();
}

bool watching(frmMain& w)
{
    return QTest::qWaitFor([&w] { return w.folderUpdates().watcher().mode() != FolderWatch::Mode::None; }, 10000);
}

} // namespace

class tst_folderwatch : public QObject {
    Q_OBJECT
private slots:
    void comparison_data();
    void comparison();
    void anotherProgramsChangesAppear();
    void fileStillBeingWrittenWaits();
    void newRowsGetThumbnails();
    void openViewerFollowsItsFile();
    void buildRightAfterAChangeSeesIt();
    void fuseMountIsChecked();
    void folderNamedInOtherBytes();
};

// The comparison of the rows shown with a new listing, as a table: rows
// `shown` (name:size), the listing, what the last comparison held back; what
// comes out (removed rows, changed rows, rows added before a shown row).
void tst_folderwatch::comparison_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("stillHeld");
    const QStringList none;
    QTest::newRow("nothing changed") << QStringList{"a:1", "b:2"} << QStringList{"a:1", "b:2"} << none << "" << none;
    QTest::newRow("removed") << QStringList{"a:1", "b:2", "c:3", "d:4"} << QStringList{"a:1", "d:4"} << none << "-1 -2"
                             << none;
    QTest::newRow("new file seen once is held")
        << QStringList{"a:1"} << QStringList{"a:1", "b:2"} << none << "" << QStringList{"b:2"};
    QTest::newRow("new file settled goes in its place")
        << QStringList{"a:1", "c:3"} << QStringList{"a:1", "b:2", "c:3"} << QStringList{"b:2"} << "+b@1" << none;
    QTest::newRow("still growing stays held")
        << QStringList{"a:1"} << QStringList{"a:1", "b:5"} << QStringList{"b:2"} << "" << QStringList{"b:5"};
    QTest::newRow("rewritten, then settled")
        << QStringList{"a:1", "b:2"} << QStringList{"a:1", "b:7"} << QStringList{"b:7"} << "~1" << none;
    QTest::newRow("natural place, case, ends")
        << QStringList{"B:1", "d:1"} << QStringList{"a:1", "B:1", "c:1", "d:1", "e:1"}
        << QStringList{"a:1", "c:1", "e:1"} << "+a@0 +c@1 +e@2" << none;
    QTest::newRow("digits as numbers") << QStringList{"img1:1", "img10:1"} << QStringList{"img1:1", "img2:1", "img10:1"}
                                       << QStringList{"img2:1"} << "+img2@1" << none;
    QTest::newRow("removed and added at one place")
        << QStringList{"a:1", "b:1", "d:1"} << QStringList{"a:1", "c:1", "d:1"} << QStringList{"c:1"} << "-1 +c@2"
        << none;
}

void tst_folderwatch::comparison()
{
    QFETCH(QStringList, shown);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, held);
    QFETCH(QString, expected);
    QFETCH(QStringList, stillHeld);
    auto entry = [](const QString& s) { return FileEntry{s.section(':', 0, 0), s.section(':', 1).toLongLong(), 0}; };
    QVector<FileRow> rows;
    for (const QString& s : shown)
        rows.append(FileRow{entry(s), 0});
    QVector<FileEntry> now;
    for (const QString& s : listed)
        now.append(entry(s));
    QHash<QString, FileEntry> before;
    for (const QString& s : held)
        before.insert(entry(s).name, entry(s));

    const FolderChanges c = FolderChanges::compare(rows, now, before, FileOrder());
    QStringList out;
    for (int r : c.removed)
        out << QStringLiteral("-%1").arg(r);
    for (const auto& [r, e] : c.changed)
        out << QStringLiteral("~%1").arg(r);
    for (const auto& a : c.added)
        out << QStringLiteral("+%1@%2").arg(a.file.name).arg(a.before);
    QCOMPARE(out.join(' '), expected);
    QStringList heldNow;
    for (const FileEntry& e : c.held)
        heldNow << QStringLiteral("%1:%2").arg(e.name).arg(e.size);
    heldNow.sort();
    QCOMPARE(heldNow, stillHeld);

    // The rows after taking the changes in are the listing, less what is held.
    FileListModel model;
    model.setRows(rows);
    model.applyChanges(c);
    QStringList after, expectedRows;
    for (const FileRow& r : model.rows())
        after << r.file.name;
    for (const FileEntry& e : now)
        if (!c.held.contains(e.name) ||
            std::any_of(rows.begin(), rows.end(), [&](const FileRow& r) { return r.file.name == e.name; }))
            expectedRows << e.name;
    QCOMPARE(after, expectedRows);
}

void tst_folderwatch::anotherProgramsChangesAppear()
{
    Fixture f;
    frmMain& w = f.open();
    QCOMPARE(test::showFolder(w, f.pics), 0);
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.png", "d.png"}));
    QVERIFY(watching(w));
    QCOMPARE(w.folderUpdates().watcher().mode(), FolderWatch::Mode::Inotify);
    auto* list = w.findChild<QTreeView*>("lvFiles");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(w.fileModel().index(1, 0)).center());
    QVERIFY(test::previewSettled(w));
    QCOMPARE(w.previewPicture().naturalSize(), QSize(30, 30));

    run("cp", {f.spare + "/c.png", f.pics});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"a.jpg", "b.png", "c.png", "d.png"}), 5000);
    QCOMPARE(count(w), QString("4 File(s)"));
    QCOMPARE(w.currentText(), QString("b.png"));

    run("rm", {f.pics + "/a.jpg"});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"b.png", "c.png", "d.png"}), 5000);
    QCOMPARE(count(w), QString("3 File(s)"));
    QCOMPARE(w.currentText(), QString("b.png"));

    // The file previewed is rewritten: the preview shows what it is now.
    run("cp", {f.spare + "/big.png", f.pics + "/b.png"});
    QTRY_COMPARE_WITH_TIMEOUT(w.previewPicture().naturalSize(), QSize(90, 70), 5000);
    QCOMPARE(w.currentText(), QString("b.png"));

    run("mv", {f.pics + "/d.png", f.pics + "/e.png"});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"b.png", "c.png", "e.png"}), 5000);

    // The file previewed goes: the list moves to the next, and the preview with it.
    run("rm", {f.pics + "/b.png"});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"c.png", "e.png"}), 5000);
    QCOMPARE(w.currentText(), QString("c.png"));
    QTRY_COMPARE_WITH_TIMEOUT(w.previewPicture().naturalSize(), QSize(40, 40), 5000);

    // A folder made and removed in it: the tree shows it, then not.
    FolderTreeModel* tree = control<LTDirTree>(w, "LTDirTree")->folderModel();
    auto subfolders = [&] {
        QStringList names;
        const QModelIndex at = tree->index(QDir::cleanPath(f.pics));
        for (int r = 0; r < tree->rowCount(at); ++r)
            names << tree->index(r, 0, at).data().toString();
        return names;
    };
    QCOMPARE(subfolders(), QStringList());
    run("mkdir", {f.pics + "/new folder"});
    QTRY_COMPARE_WITH_TIMEOUT(subfolders(), QStringList{"new folder"}, 5000);
    run("rmdir", {f.pics + "/new folder"});
    QTRY_COMPARE_WITH_TIMEOUT(subfolders(), QStringList(), 5000);

    // The folder itself goes: its rows go, and the count says why.
    run("rm", {"-r", f.pics});
    QTRY_COMPARE_WITH_TIMEOUT(count(w), QString("Folder Cannot Be Read"), 5000);
    QCOMPARE(rowTexts(w), QStringList());
}

void tst_folderwatch::fileStillBeingWrittenWaits()
{
    Fixture f;
    frmMain& w = f.open();
    test::showFolder(w, f.pics);
    QVERIFY(watching(w));
    // Another program writes a picture slowly: a piece every 150 ms for 1.5 s.
    QFile big(f.spare + "/big.png");
    QVERIFY(big.open(QIODevice::ReadOnly));
    const QByteArray bytes = big.readAll();
    const QString target = f.pics + "/slow.png";
    QProcess writer;
    writer.start("/usr/bin/python3",
                 {"-c",
                  "import sys, time\n"
                  "data = open(sys.argv[1], 'rb').read()\n"
                  "with open(sys.argv[2], 'wb') as f:\n"
                  "    for i in range(10):\n"
                  "        f.write(data[i * len(data) // 10:(i + 1) * len(data) // 10]); f.flush(); time.sleep(0.15)\n",
                  f.spare + "/big.png", target});
    QVERIFY(writer.waitForStarted());
    bool shownWhileWriting = false;
    while (writer.state() == QProcess::Running) {
        QTest::qWait(20);
        shownWhileWriting = shownWhileWriting || rowTexts(w).contains("slow.png");
    }
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(!shownWhileWriting);
    QTRY_VERIFY_WITH_TIMEOUT(rowTexts(w).contains("slow.png"), 5000);
    QCOMPARE(f.msgs.shown.size(), 0);
}

void tst_folderwatch::newRowsGetThumbnails()
{
    Fixture f;
    frmMain& w = f.open();
    test::showFolder(w, f.pics);
    w.thumbnails().setCacheRoot(QString());
    QSignalSpy built(&w.thumbnails(), &ThumbnailBuilder::finished);
    w.AddFiles();
    QVERIFY(built.wait(20000));
    QVERIFY(watching(w));
    run("cp", {f.spare + "/c.png", f.pics});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"a.jpg", "b.png", "c.png", "d.png"}), 5000);
    const QModelIndex row = w.fileModel().index(2, 0);
    QVERIFY(w.fileModel().row(2).image > 0);
    // Made when the row is first shown: a blank until then, then the file's yellow.
    const QSize size = w.fileModel().imageList()->imageSize();
    auto middle = [&] {
        const QImage thumb = qvariant_cast<QIcon>(w.fileModel().data(row, Qt::DecorationRole)).pixmap(size).toImage();
        return thumb.isNull() ? QColor() : thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
    };
    QTRY_COMPARE_WITH_TIMEOUT(middle().name(), QColor(Qt::yellow).name(), 10000);
}

void tst_folderwatch::openViewerFollowsItsFile()
{
    Fixture f;
    frmMain& w = f.open();
    test::showFolder(w, f.pics);
    QVERIFY(watching(w));
    w.setCurrentRow(1, true);
    w.PreviewFile();
    QVERIFY(test::previewSettled(w));
    control<QToolButton>(w, "cmdView")->click();
    frmDisplay* viewer = w.findChild<frmDisplay*>("frmDisplay");
    QVERIFY(viewer);
    QTRY_COMPARE_WITH_TIMEOUT(viewer->picture().naturalSize(), QSize(30, 30), 10000);

    // Its file rewritten: shown as it is now.
    run("cp", {f.spare + "/big.png", f.pics + "/b.png"});
    QTRY_COMPARE_WITH_TIMEOUT(viewer->picture().naturalSize(), QSize(90, 70), 5000);

    // A file comes before it: Next still goes on from its file.
    run("cp", {f.spare + "/c.png", f.pics + "/aa.png"});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"a.jpg", "aa.png", "b.png", "d.png"}), 5000);
    viewer->findChild<QToolButton*>("cmdNext")->click();
    QTRY_COMPARE_WITH_TIMEOUT(viewer->picture().naturalSize(), QSize(20, 10), 5000);
    QCOMPARE(viewer->shownPath(), QDir::cleanPath(f.pics + "/d.png"));
}

// A build reads the folder again unless the watch has kept the list in step:
// a file made just before the build, its event not read yet, is in it.
void tst_folderwatch::buildRightAfterAChangeSeesIt()
{
    Fixture f;
    frmMain& w = f.open();
    test::showFolder(w, f.pics);
    QVERIFY(watching(w));
    w.thumbnails().setCacheRoot(QString());
    QVERIFY(w.folderUpdates().inStep());
    QVERIFY(QFile::copy(f.spare + "/c.png", f.pics + "/c.png"));
    QSignalSpy built(&w.thumbnails(), &ThumbnailBuilder::finished);
    w.AddFiles();
    QVERIFY(built.wait(20000));
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.png", "c.png", "d.png"}));
}

void tst_folderwatch::fuseMountIsChecked()
{
    Fixture f;
    test::HeldMount mount(f.pics, f.sandbox.path() + "mnt");
    QVERIFY2(mount.ok(), "the FUSE mount did not come up (scripts/setup --test installs python3-fusepy)");
    frmMain& w = f.open();
    test::showFolder(w, f.sandbox.path() + "mnt");
    QCOMPARE(rowTexts(w), (QStringList{"a.jpg", "b.png", "d.png"}));
    QVERIFY(watching(w));
    QCOMPARE(w.folderUpdates().watcher().mode(), FolderWatch::Mode::Polling);
    // Another client of the same files: the folder behind the mount changes.
    run("cp", {f.spare + "/c.png", f.pics});
    run("rm", {f.pics + "/a.jpg"});
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"b.png", "c.png", "d.png"}), 15000);
}

// A folder whose name is not UTF-8 is watched by its exact bytes.
void tst_folderwatch::folderNamedInOtherBytes()
{
    Fixture f;
    const QString folder = f.sandbox.path() + pathFromNative(QByteArray("caf\xe9"));
    QCOMPARE(native::makeFolder(folder), 0);
    // Another program copies into it, naming it by its bytes (0xE9 is octal 351).
    auto copyIn = [&](const QString& source) {
        run("/bin/sh", {"-c", "cp \"$0\" \"$1\"/\"$(printf 'caf\\351')\"/", source, f.sandbox.path()});
    };
    copyIn(f.spare + "/c.png");
    frmMain& w = f.open();
    test::showFolder(w, folder);
    QCOMPARE(rowTexts(w), QStringList{"c.png"});
    QVERIFY(watching(w));
    QCOMPARE(w.folderUpdates().watcher().mode(), FolderWatch::Mode::Inotify);
    copyIn(f.spare + "/big.png");
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(w), (QStringList{"big.png", "c.png"}), 5000);
}

QTEST_MAIN(tst_folderwatch)
#include "tst_folderwatch.moc"
