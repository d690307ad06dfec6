// Files that change under the program between listing and use: each command
// meets its own failure handling, nothing crashes, and no row shows another
// file's picture.
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "common/MainWindowFixture.h"
#include "core/AppPaths.h"
#include "fileops/FileCommands.h"
#include "fileops/frmBrowse.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QtTest>

using namespace mf;

namespace {

enum class Change { Deleted, Truncated, ReplacedByText, ReplacedByPicture, FolderRemoved };

// Applies one change straight to the disk. The folder must end in a slash, as the name is appended
// directly, and must lie inside the sandbox, because the two replacing cases cut sb.path() off the
// front to get a name relative to it.
void change(test::Sandbox& sb, const QString& folder, const QString& name, Change how)
{
    const QString path = folder + name;
    switch (how) {
    case Change::Deleted:
        QFile::remove(path);
        break;
    case Change::Truncated: {
        QFile f(path);
        // ReadWrite keeps the content; WriteOnly alone would empty the file on opening and leave
        // no size to divide. A 3000-byte file becomes 1000 bytes, with its beginning intact.
        f.open(QIODevice::ReadWrite);
        f.resize(f.size() / 3);
        break;
    }
    case Change::ReplacedByText:
        sb.writeBytes(path.mid(sb.path().size()), "no longer a picture");
        break;
    case Change::ReplacedByPicture:
        // 50 x 50 differs from both original sizes, so a test can tell the new picture from one
        // loaded earlier.
        sb.writePicture(path.mid(sb.path().size()), QSize(50, 50), Qt::magenta);
        break;
    case Change::FolderRemoved:
        QDir(folder).removeRecursively();
        break;
    }
}

} // namespace

// Lets QTest store a Change in a data column; the macro must stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(Change)

class tst_vanishing : public QObject {
    Q_OBJECT
private slots:
    void commandsMeetChangedFiles_data();
    void commandsMeetChangedFiles();
};

// Crosses the 6 commands with the 5 changes into 30 rows with names like "rename-deleted". QHash
// keeps no fixed order, so the rows must not depend on one another.
void tst_vanishing::commandsMeetChangedFiles_data()
{
    QTest::addColumn<Change>("how");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectCaption"); // empty: silent
    // The order here gives the caption lists below their meaning: entry i of a list belongs to
    // changes[i]. For "copy-clipboard", i = 2 is "text" and expects "Error: 481". A new change
    // needs an entry in every list.
    const QList<QPair<const char*, Change>> changes{{"deleted", Change::Deleted},
                                                    {"truncated", Change::Truncated},
                                                    {"text", Change::ReplacedByText},
                                                    {"replaced", Change::ReplacedByPicture},
                                                    {"folder-gone", Change::FolderRemoved}};
    // What each command says for each change (preview: 50003 only; clipboard
    // and copy: every failure).
    const QHash<QString, QStringList> captions{
        {"preview", {"", "Error:", "", "", ""}},
        {"view", {"", "Error:", "", "", ""}},
        {"copy-clipboard", {"Error: 53", "Error: 50003", "Error: 481", "", "Error: 76"}},
        {"copy-to", {"Error: 53", "", "", "", "Error: 53"}},
        {"rename", {"Error: 53", "", "", "", "Error: 53"}},
        {"refill", {"", "", "", "", ""}},
    };
    for (auto it = captions.begin(); it != captions.end(); ++it)
        for (int i = 0; i < changes.size(); ++i)
            QTest::addRow("%s-%s", qPrintable(it.key()), changes[i].first)
                << changes[i].second << it.key() << it.value()[i];
}

void tst_vanishing::commandsMeetChangedFiles()
{
    QFETCH(Change, how);
    QFETCH(QString, command);
    QFETCH(QString, expectCaption);
    test::MainWindowFixture f("prog");
    test::Sandbox& sb = f.sandbox;
    test::RecordingMessages& msgs = f.msgs;
    test::FakeDesktop& desk = f.desk;
    const QString pics = sb.makeDir("pics");
    const QString dest = sb.makeDir("dest");
    sb.writePicture("pics/a.jpg", QSize(64, 48), Qt::red);
    sb.writePicture("pics/b.jpg", QSize(640, 480), Qt::green);
    frmMain& w = f.open(false);
    QCOMPARE(test::showFolder(w, pics), 0);
    // a.jpg is previewed first, so that a failed preview of b.jpg can be recognised by the pane
    // still naming a.jpg.
    w.setCurrentRow(0, true);
    w.PreviewFile();
    QVERIFY(mf::test::previewSettled(w));
    w.setCurrentRow(1, true);
    msgs.clear();

    change(sb, pics, "b.jpg", how);

    if (command == "preview") {
        w.PreviewFile();
        QVERIFY(mf::test::previewSettled(w));
        const bool shown = how == Change::ReplacedByPicture;
        // When the folder is gone, a.jpg is no longer on the disk either, yet the pane must keep
        // naming it.
        QCOMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), pics + (shown ? "b.jpg" : "a.jpg"));
        if (shown)
            QCOMPARE(control<PreviewPane>(w, "imgImage")->picture().naturalSize(), QSize(50, 50));
    } else if (command == "view") {
        w.findChild<QToolButton*>("cmdView")->click();
        QWidget* viewer = w.findChild<QWidget*>("frmDisplay");
        QCOMPARE(viewer && viewer->isVisible(), how == Change::ReplacedByPicture);
        if (viewer)
            viewer->close();
    } else if (command == "copy-clipboard") {
        control<QAction>(w, "mnuEdit_CopyClipboard")->trigger();
        QCOMPARE(bool(desk.clipboard), how == Change::ReplacedByPicture);
    } else if (command == "copy-to") {
        f.picker.driver = [&](frmBrowse& d) {
            d.LTDirTree_->setPath(dest);
            QTest::keyClick(&d, Qt::Key_Return);
        };
        control<QAction>(w, "mnuFilePopUp_CopyTo")->trigger();
        // Copying takes the bytes without decoding them, so text or a truncated picture still
        // copies; only a missing source fails. The size is compared with the changed file, 19
        // bytes in the text case.
        const bool copied =
            how == Change::Truncated || how == Change::ReplacedByText || how == Change::ReplacedByPicture;
        QCOMPARE(QFileInfo::exists(dest + "b.jpg"), copied);
        if (copied)
            QCOMPARE(QFileInfo(dest + "b.jpg").size(), QFileInfo(pics + "b.jpg").size());
    } else if (command == "rename") {
        // One flag goes through both halves of the label edit and must come out true when the
        // rename fails.
        bool cancel = false;
        w.fileCommands().BeforeLabelEdit(cancel);
        w.fileCommands().AfterLabelEdit(cancel, "renamed.jpg");
        const bool renamed = how != Change::Deleted && how != Change::FolderRemoved;
        QCOMPARE(QFileInfo::exists(pics + "renamed.jpg"), renamed);
        QCOMPARE(cancel, !renamed);
    } else if (command == "refill") {
        control<QAction>(w, "mnuFileTypes_JPG")->trigger();
        test::listed(w);
        // Unreadable content still counts as a row: none with the folder gone, 1 when only a.jpg
        // is left, otherwise 2.
        const int rows = how == Change::FolderRemoved ? 0 : how == Change::Deleted ? 1 : 2;
        QCOMPARE(w.fileModel().rowCount(), rows);
    }

    if (expectCaption.isEmpty()) {
        // The message tests for an empty list itself, because it may be evaluated even when the
        // check passes, and first() needs an element.
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.shown.isEmpty() ? QString() : msgs.shown.first().caption));
    } else {
        QVERIFY(!msgs.shown.isEmpty());
        QCOMPARE(msgs.shown.last().caption, expectCaption);
    }
}

QTEST_MAIN(tst_vanishing)
#include "tst_vanishing.moc"
