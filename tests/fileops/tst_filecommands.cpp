// The file commands' rules on real files in a sandbox, over a stand-in for
// the main window: what Delete, Copy To and Move To do to the files and what
// they report. The window's wiring of them is tst_fileops'.
#include "common/FakeWindow.h"
#include "common/FileChecks.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"

#include "core/MemorySettingsStore.h"
#include "fileops/FileCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace mf;
using namespace mf::test;

namespace {

// The commands over a sandbox folder F.
struct Commands {
    Sandbox sandbox;
    // Members are built in this order and destroyed in reverse: ctx has to stand above cmd and the
    // three references into it, and sandbox above F, whose folder it creates. The folder tree
    // therefore outlives everything that works on it.
    FakeWindow ctx;
    // The one fake window is passed for both of the first two parameters, so whatever the commands
    // ask of either side is answered or recorded in ctx.
    FileCommands cmd{ctx, ctx, test::decoder()};
    RecordingMessages& msgs = ctx.msgs;
    FakeDesktop& desk = ctx.desk;
    MemorySettingsStore& settings = ctx.store;
    // The path ends in a slash. The tests rely on that when they append a bare file name, as in F
    // + "a.jpg", and chop one character where the slash must go.
    QString F = sandbox.makeDir(QStringLiteral("F"));

    // Call this after the pictures are written and before select(). A file removed afterwards
    // keeps its row, which is how the "vanished" cases get a row without a file.
    void list() { ctx.list(F); }
    void select(const QStringList& names, const QString& current) { ctx.select(names, current); }
};

} // namespace

// QtTest runs each private slot as a test, and one with a matching _data slot once per row of that
// table. Each run builds its own Commands, so no files, settings or recorded messages carry over
// between rows.
class tst_filecommands : public QObject {
    Q_OBJECT
private slots:
    void deleteMethod_data();
    void deleteMethod();
    void deleteToRealTrash();
    void deleteFailures_data();
    void deleteFailures();
    void copyMove_data();
    void copyMove();
    void nameBeingEditedTakesTheKeys();
};

// The stored word has to match exactly, case and trailing space included, to recycle: "recycle"
// and "Recycle " both delete outright. Only a missing key falls back to recycling.
void tst_filecommands::deleteMethod_data()
{
    QTest::addColumn<QString>("method"); // "<absent>" leaves the key out
    QTest::addColumn<bool>("recycles");
    QTest::newRow("absent") << "<absent>" << true;
    QTest::newRow("Recycle") << "Recycle" << true;
    QTest::newRow("Delete") << "Delete" << false;
    QTest::newRow("recycle-lower") << "recycle" << false;
    QTest::newRow("Recycle-space") << "Recycle " << false;
    QTest::newRow("empty") << "" << false;
}

void tst_filecommands::deleteMethod()
{
    QFETCH(QString, method);
    QFETCH(bool, recycles);
    Commands t;
    // The bytes of all four pictures are kept, so the untouched ones can be compared by content
    // and not merely by existence.
    QMap<QString, QByteArray> before;
    for (const char* n : {"a.jpg", "b.gif", "c.bmp", "d.jpg"})
        before[n] = contents(t.sandbox.writePicture("F/" + QString(n)));
    if (method != "<absent>")
        t.settings.storeText("DeleteMethod", method);
    t.list();
    // Rows a and c selected, b current but not selected.
    t.select({"a.jpg", "c.bmp"}, "b.gif");

    t.cmd.Delete();

    // Success is silent under either method: no question beforehand and no report afterwards.
    QVERIFY(t.msgs.shown.isEmpty());
    if (recycles) {
        // The fake desktop records what it was asked to trash, so this checks full paths and their
        // order. The current row b.gif must be missing from the list, since Delete goes by the
        // selection.
        QCOMPARE(t.desk.trashed, QStringList({t.F + "a.jpg", t.F + "c.bmp"}));
    } else {
        // An outright delete must not pass through the desktop at all; the files are simply gone.
        QVERIFY(t.desk.trashed.isEmpty());
        QVERIFY(!exists(t.F + "a.jpg"));
        QVERIFY(!exists(t.F + "c.bmp"));
    }
    QCOMPARE(contents(t.F + "b.gif"), before["b.gif"]);
    QCOMPARE(contents(t.F + "d.jpg"), before["d.jpg"]);
    // The rows stay until the folder is listed again.
    QCOMPARE(t.ctx.rows, QStringList({"a.jpg", "b.gif", "c.bmp", "d.jpg"}));
    QVERIFY(t.ctx.removedRows.isEmpty());
}

void tst_filecommands::deleteToRealTrash()
{
    Commands t;
    // With home inside the sandbox, the real Trash is too, and the test can read what landed
    // there. Being declared after t, this is undone before the sandbox goes.
    HomeAt home(t.sandbox.path());
    t.desk.realTrash = true;
    // Spaces and a non-ASCII letter make the name one that has to be encoded, or deliberately left
    // raw, in the Trash's info file.
    const QByteArray b = contents(t.sandbox.writePicture("F/b gif ü.gif"));
    t.sandbox.writePicture("F/a.jpg");
    t.list();
    t.select({"b gif ü.gif"}, "b gif ü.gif");
    t.cmd.Delete();

    QVERIFY(t.msgs.shown.isEmpty());
    QVERIFY(!exists(t.F + "b gif ü.gif"));
    QVERIFY(exists(t.F + "a.jpg"));
    // The desktop Trash keeps the file itself under files/ and a record under info/, with the same
    // name plus .trashinfo.
    const QString trash = t.sandbox.path() + ".local/share/Trash/";
    QCOMPARE(contents(trash + "files/b gif ü.gif"), b);
    const QString info = QString::fromUtf8(contents(trash + "info/b gif ü.gif.trashinfo"));
    QVERIFY2(info.startsWith("[Trash Info]\n"), qPrintable(info));
    // The path as written, percent-encoded or not.
    const QString raw = t.F + "b gif ü.gif";
    // Slashes are exempt from the encoding, so only the names change: "b gif ü.gif" becomes
    // "b%20gif%20%C3%BC.gif".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(raw, "/"));
    QVERIFY2(info.contains("Path=" + raw + "\n") || info.contains("Path=" + encoded + "\n"), qPrintable(info));
    // The time differs from run to run, so only the key is checked.
    QVERIFY(info.contains("DeletionDate="));
}

// The same problem gives a different caption by method: a vanished or read-only file reports 75
// when recycled, but 53 or 70 when deleted outright.
void tst_filecommands::deleteFailures_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("caption");
    QTest::newRow("trash-refuses-one") << "Recycle"
                                       << "trash-fails"
                                       << "Error: 75";
    QTest::newRow("trash-vanished") << "Recycle"
                                    << "vanished"
                                    << "Error: 75";
    QTest::newRow("delete-vanished") << "Delete"
                                     << "vanished"
                                     << "Error: 53";
    QTest::newRow("delete-read-only-folder") << "Delete"
                                             << "ro-folder"
                                             << "Error: 70";
    QTest::newRow("delete-read-only-file") << "Delete"
                                           << "ro-file"
                                           << "Error: 70";
    QTest::newRow("trash-read-only-file") << "Recycle"
                                          << "ro-file"
                                          << "Error: 75";
}

void tst_filecommands::deleteFailures()
{
    QFETCH(QString, method);
    QFETCH(QString, problem);
    QFETCH(QString, caption);
    Commands t;
    // The real Trash, so that a refusal is the file system's own.
    HomeAt home(t.sandbox.path());
    t.desk.realTrash = true;
    t.settings.storeText("DeleteMethod", method);
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    const QByteArray b = contents(t.sandbox.writePicture("F/b.jpg", QSize(20, 20), Qt::blue));
    t.list();
    // Both files are selected and a.jpg is the one with the problem; b.jpg shows whether the
    // command carries on after a failure.
    t.select({"a.jpg", "b.jpg"}, "a.jpg");
    // Stays null in the cases that need no read-only path. If a check returns early, its
    // destructor still runs before the sandbox's, as it was declared later.
    std::unique_ptr<ReadOnly> guard;
    if (problem == "trash-fails")
        t.desk.trashFailures << t.F + "a.jpg";
    else if (problem == "vanished")
        QVERIFY(QFile::remove(t.F + "a.jpg"));
    else if (problem == "ro-folder")
        guard = std::make_unique<ReadOnly>(t.F);
    else if (problem == "ro-file")
        guard = std::make_unique<ReadOnly>(t.F + "a.jpg");
    if (guard)
        REQUIRE_READ_ONLY(*guard);

    t.cmd.Delete();
    guard.reset();

    // One message covers the whole selection. In the read-only folder both files fail, yet there
    // is still a single box, with both names in its text.
    QCOMPARE(t.msgs.shown.size(), 1);
    QCOMPARE(t.msgs.shown[0].caption, caption);
    QCOMPARE(t.msgs.shown[0].icon, MsgIcon::Critical);
    QVERIFY2(t.msgs.shown[0].text.contains("a.jpg"), qPrintable(t.msgs.shown[0].text));
    const bool aKept = problem != "vanished";
    if (aKept)
        QCOMPARE(contents(t.F + "a.jpg"), a);
    // The other file was handled all the same, unless its folder refused.
    QCOMPARE(exists(t.F + "b.jpg"), problem == "ro-folder");
    if (problem == "ro-folder") {
        QCOMPARE(contents(t.F + "b.jpg"), b);
        QVERIFY(t.msgs.shown[0].text.contains("b.jpg"));
    } else {
        QVERIFY(!t.msgs.shown[0].text.contains("b.jpg"));
    }
}

void tst_filecommands::copyMove_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("dest"); // how the destination is set up
    QTest::addColumn<int>("answer");   // to the overwrite question
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("caption"); // of the failure message; empty for none
    QTest::addColumn<bool>("copied");     // the destination holds the source's content
    QTest::addColumn<bool>("sourceKept");
    const int yes = int(MsgAnswer::Yes), no = int(MsgAnswer::No);
    const QString none;
    // Ten cases for each command give 20 rows; the two below apply to moving only, as a copy
    // leaves its source alone.
    for (bool move : {false, true}) {
        const char* c = move ? "move-" : "copy-";
        // Fills in the first column, so each line below starts at dest. For example, row("new")
        // under move becomes "move-new" with true, "empty", yes, false, none, true, false.
        auto row = [&](const char* tag) -> QTestData& { return QTest::newRow(qPrintable(QString(c) + tag)) << move; };
        row("new") << "empty" << yes << false << none << true << !move;
        row("exists-yes") << "file" << yes << true << none << true << !move;
        row("exists-no") << "file" << no << true << none << false << true;
        // The question comes first even when the target is the source itself, and Yes then ends in
        // an error with the file intact. "copied" is false here and in the next two rows only to
        // skip the target check; sourceKept covers the content.
        row("own-folder") << "own" << yes << true << "Error: 75" << false << true;
        row("own-folder-by-link") << "own-link" << yes << true << "Error: 75" << false << true;
        row("same-file-hard-link") << "hard-link" << yes << true << "Error: 75" << false << true;
        row("folder-in-the-way") << "folder" << yes << false << "Error: 75" << false << true;
        // The folder is removed through the picker's whileOpen hook, not during setup, so it still
        // exists when the command is called.
        row("destination-gone") << "gone" << yes << false << "Error: 76" << false << true;
        row("destination-read-only") << "ro-dest" << yes << false << "Error: 70" << false << true;
        // The source is not kept here because the test removed it, even for a copy.
        row("source-vanished") << "vanished" << yes << false << "Error: 53" << false << false;
    }
    // The copy is made, the source cannot go: the copy stays, and so does the source.
    QTest::newRow("move-source-folder-read-only") << true << "ro-source" << yes << false << "Error: 70" << true << true;
    QTest::newRow("move-source-read-only") << true << "ro-source-file" << yes << false << "Error: 70" << true << true;
}

void tst_filecommands::copyMove()
{
    QFETCH(bool, move);
    QFETCH(QString, dest);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, caption);
    QFETCH(bool, copied);
    QFETCH(bool, sourceKept);
    Commands t;
    const QByteArray a = contents(t.sandbox.writePicture("F/a.jpg"));
    const QByteArray other = contents(t.sandbox.writePicture("F/b.jpg", QSize(10, 10), Qt::green));
    // Not const: the "own" and "own-link" cases point it back at the source folder.
    QString D = t.sandbox.makeDir("D");
    const QByteArray old("the old destination file");
    std::unique_ptr<ReadOnly> guard;
    if (dest == "file")
        t.sandbox.writeBytes("D/a.jpg", old);
    else if (dest == "own")
        D = t.F;
    else if (dest == "own-link") {
        // The link is made to F without its trailing slash, and D gets one back. The two paths
        // then differ as text but lead to the same folder, so comparing strings would not reveal
        // it.
        QVERIFY(QFile::link(t.F.chopped(1), t.sandbox.path() + "L"));
        D = t.sandbox.path() + "L/";
    } else if (dest == "hard-link")
        QCOMPARE(::link(QFile::encodeName(t.F + "a.jpg").constData(), QFile::encodeName(D + "a.jpg").constData()), 0);
    else if (dest == "folder")
        t.sandbox.makeDir("D/a.jpg");
    else if (dest == "gone")
        t.ctx.picker.whileOpen = [D] { QDir(D).removeRecursively(); };
    t.list();
    // Several rows selected: only the current one counts.
    t.select({"a.jpg", "b.jpg"}, "a.jpg");
    // These come last, since a read-only folder would refuse the setup's own writes, and a
    // vanished file must already have its row.
    if (dest == "ro-dest")
        guard = std::make_unique<ReadOnly>(D);
    else if (dest == "ro-source")
        guard = std::make_unique<ReadOnly>(t.F);
    else if (dest == "ro-source-file")
        guard = std::make_unique<ReadOnly>(t.F + "a.jpg");
    else if (dest == "vanished")
        QVERIFY(QFile::remove(t.F + "a.jpg"));
    if (guard)
        REQUIRE_READ_ONLY(*guard);
    t.ctx.picker.folder = D;
    // An answer is queued in every case; where no question is due it goes unused, and the message
    // checks below catch an unexpected question.
    t.msgs.answers << MsgAnswer(answer);

    if (move)
        t.cmd.MoveTo();
    else
        t.cmd.CopyTo();
    guard.reset();

    QCOMPARE(t.ctx.picker.captions.size(), 1);
    QCOMPARE(t.ctx.picker.captions[0], move ? QString("Move To...") : QString("Copy To..."));
    // Works on a copy so the question can be taken off the front. In "copy-own-folder" two
    // messages were shown; after removeFirst() one is left, the "Error: 75".
    QList<ShownMessage> shown = t.msgs.shown;
    if (asked) {
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown[0].text, QString("The File a.jpg Already Exists. Overwrite?"));
        QCOMPARE(shown[0].caption, QString("Warning"));
        QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
        QCOMPARE(shown[0].icon, MsgIcon::Exclamation);
        shown.removeFirst();
    }
    QCOMPARE(shown.size(), caption.isEmpty() ? 0 : 1);
    if (!caption.isEmpty()) {
        QCOMPARE(shown[0].caption, caption);
        QVERIFY2(shown[0].text.contains("a.jpg"), qPrintable(shown[0].text));
    }
    const QString target = D + "a.jpg";
    if (copied)
        QCOMPARE(contents(target), a);
    else if (dest == "file")
        QCOMPARE(contents(target), old);
    else if (dest == "folder")
        QVERIFY(QFileInfo(target).isDir());
    if (sourceKept)
        QCOMPARE(contents(t.F + "a.jpg"), a);
    else if (dest != "hard-link")
        QVERIFY(!exists(t.F + "a.jpg"));
    QCOMPARE(contents(t.F + "b.jpg"), other);
    // b.jpg was selected too but must not travel. When D is the source folder, directly or through
    // the link, it is there anyway.
    QVERIFY(!exists(D + "b.jpg") || D == t.F || dest == "own-link");
    QVERIFY(leftovers(t.F).isEmpty());
    // In the "gone" case there is no destination left to look in.
    if (QFileInfo(D).isDir())
        QVERIFY(leftovers(D).isEmpty());
    // The main window's lists stay as they were.
    QCOMPARE(t.ctx.rows, QStringList({"a.jpg", "b.jpg"}));
    // A completed move does not drop the row either.
    QVERIFY(t.ctx.removedRows.isEmpty());
}

// While a name is being edited, Delete, Cut and Copy go to its editor and
// leave the files alone.
void tst_filecommands::nameBeingEditedTakesTheKeys()
{
    Commands t;
    t.sandbox.writePicture("F/a.jpg");
    t.list();
    t.select({"a.jpg"}, "a.jpg");
    t.ctx.editingName = true;
    t.cmd.Delete();
    t.cmd.CutToClipboard();
    t.cmd.CopyToClipboard();
    // Each command reaches the editor once, in the order called, in place of its work on files.
    QCOMPARE(t.ctx.editorKeys, (QList<NameEditKey>{NameEditKey::Delete, NameEditKey::Cut, NameEditKey::Copy}));
    QVERIFY(exists(t.F + "a.jpg"));
    QVERIFY(t.desk.trashed.isEmpty());
    // Cut and Copy must turn aside before they touch the clipboard.
    QCOMPARE(t.desk.clipboardClears, 0);
    QVERIFY(t.msgs.shown.isEmpty());
}

QTEST_MAIN(tst_filecommands)
#include "tst_filecommands.moc"
