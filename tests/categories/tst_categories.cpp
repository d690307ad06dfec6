// Browse modes and choosing a category through the main window, and the
// default categories' pictures.

#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "categories/CategoriesFile.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "core/AppPaths.h"
#include "core/IniSettingsStore.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "decoder/Decoder.h"
#include "mainwindow/frmMain.h"
#include "ui/ElidedLabel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace mf;

namespace {

// A main window over a sandbox whose categories file the test wrote.
struct Fixture : test::MainWindowFixture {
    // Ends in a slash, as makeDir returns it; the tests compare it as it stands with the window's
    // current folder and the tree's path.
    QString start;

    // The settings and the categories file are written before open(), so the window finds them
    // when it starts. It begins in a folder holding one picture, which is why the tests first wait
    // for a row count of 1.
    explicit Fixture(const CategoryArray& categories)
    {
        settings.storeText(QStringLiteral("First"), QStringLiteral("False"));
        start = sandbox.makeDir(QStringLiteral("start"));
        sandbox.writePicture(QStringLiteral("start/one.bmp"));
        settings.storeText(QStringLiteral("LastDir"), start);
        writeCategoriesFile(AppPaths::categoriesFile(), categories, int(categories.size()));
        open();
    }

    QListWidget* list() const { return control<QListWidget>(*w, "lvCategories"); }
    int rows() const { return w->fileModel().rowCount(); }
    QStringList mainNames() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    // The category list has to be visible, so a test triggers mnuMode_BrowseCat before calling
    // this, and `row` must exist in the list.
    void clickCategory(int row)
    {
        QListWidgetItem* item = list()->item(row);
        // visualItemRect is in viewport coordinates, so an item scrolled out of view would put the
        // click outside the viewport.
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
        test::listed(*w);
    }
};

} // namespace

// Each window test builds its own Fixture, so neither settings nor browse mode carry over between
// tests or data rows. The picture test needs no window and keeps one static set across its rows.
class TestCategories : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this once, before the first test. A value already in the environment wins, so a
    // run can point at another helper.
    void initTestCase()
    {
        // The metafile helper lives beside the program, not beside the tests.
        if (qEnvironmentVariableIsEmpty("MF_WMF_HELPER"))
            qputenv("MF_WMF_HELPER", MF_WMF_HELPER_PATH);
    }

    void browseModes_data();
    void browseModes();
    void selection_data();
    void selection();
    void selectionIgnoresEntryWithoutCategory();
    void backToSystemShowsCategoryFolder();
    void categoryFolderNotUtf8();
    void defaultPicturesShipAndDecode_data();
    void defaultPicturesShipAndDecode();
};

// ---- Browse modes ---------------------------------------------------------------

void TestCategories::browseModes_data()
{
    // Either action flips the mode whichever one is checked, so the expected value is true for an
    // odd number of clicks: "ccc" has three, "csss" has four and ends in system mode.
    QTest::addColumn<QString>("clicks"); // c = Browse Categories, s = Browse System
    QTest::addColumn<bool>("categoriesMode");
    QTest::newRow("none") << "" << false;
    QTest::newRow("categories") << "c" << true;
    QTest::newRow("categories twice toggles back") << "cc" << false;
    QTest::newRow("system while in system mode switches") << "s" << true;
    QTest::newRow("system twice") << "ss" << false;
    QTest::newRow("categories then system") << "cs" << false;
    QTest::newRow("three categories") << "ccc" << true;
    QTest::newRow("mixed") << "csss" << false;
}

void TestCategories::browseModes()
{
    QFETCH(QString, clicks);
    QFETCH(bool, categoriesMode);
    // The category's folder does not exist on purpose: if switching modes opened the category, a
    // message would be recorded and the last check would fail.
    Fixture f({{QStringLiteral("A"), QStringLiteral("/nonexistent")}});
    QTRY_COMPARE(f.rows(), 1);
    const QString caption = control<ElidedLabel>(*f.w, "lblTitle")->fullText();
    f.w->setCurrentRow(0, true);
    // Any letter other than 'c' triggers Browse System; an empty string triggers nothing and
    // checks the starting mode.
    for (QChar c : clicks)
        (c == QLatin1Char('c') ? control<QAction>(*f.w, "mnuMode_BrowseCat")
                               : control<QAction>(*f.w, "mnuMode_BrowseSys"))
            ->trigger();
    QCOMPARE(control<QAction>(*f.w, "mnuMode_BrowseCat")->isChecked(), categoriesMode);
    QCOMPARE(control<QAction>(*f.w, "mnuMode_BrowseSys")->isChecked(), !categoriesMode);
    QCOMPARE(control<LTDirTree>(*f.w, "LTDirTree")->isVisible(), !categoriesMode);
    QCOMPARE(control<QListWidget>(*f.w, "lvCategories")->isVisible(), categoriesMode);
    // Nothing else changes.
    QCOMPARE(control<ElidedLabel>(*f.w, "lblTitle")->fullText(), caption);
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.w->currentRow(), 0);
    // Holds in categories mode too, where the tree is hidden but must keep its folder.
    QCOMPARE(control<LTDirTree>(*f.w, "LTDirTree")->path(), f.start);
    QVERIFY(f.msgs.shown.isEmpty());
}

// ---- Choosing a category --------------------------------------------------------

void TestCategories::selection_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("folder"); // below the sandbox; empty: no folder is listed
    QTest::addColumn<int>("files");
    // The categories are set up in selection(); see there.
    QTest::newRow("plain folder") << 0 << "pics" << 2;
    QTest::newRow("spaces and non-ASCII letters") << 1 << QStringLiteral("Bilder für Ämter/ñandú ø") << 1;
    // Two categories share a name and differ only in folder, so finding one by its text would open
    // the wrong folder for one of the rows; the file counts 2 and 3 tell them apart.
    QTest::newRow("same name, first folder") << 2 << "pics" << 2;
    QTest::newRow("same name, second folder") << 3 << "other" << 3;
    QTest::newRow("empty name") << 4 << "other" << 3;
    // An empty `folder` sends this row and the next to the error branch of selection(), where
    // `files` is not used.
    QTest::newRow("folder removed") << 5 << "" << 0;
    QTest::newRow("empty directory") << 6 << "" << 0;
}

void TestCategories::selection()
{
    QFETCH(int, row);
    QFETCH(QString, folder);
    QFETCH(int, files);
    // Declared before the fixture, so it is destroyed after the window that lists its folders.
    test::Sandbox paths; // folders the categories point at
    const QString pics = paths.makeDir(QStringLiteral("pics"));
    paths.writePicture(QStringLiteral("pics/a.jpg"));
    paths.writePicture(QStringLiteral("pics/b.gif"));
    const QString odd = paths.makeDir(QStringLiteral("Bilder für Ämter/ñandú ø"));
    paths.writePicture(QStringLiteral("Bilder für Ämter/ñandú ø/c.bmp"));
    const QString other = paths.makeDir(QStringLiteral("other"));
    for (const char* n : {"d.bmp", "e.bmp", "f.ico"})
        paths.writePicture(QStringLiteral("other/") + QLatin1String(n));
    // Creating and then removing the folder gives a well-formed path that is certain to be
    // missing.
    const QString gone = paths.makeDir(QStringLiteral("gone"));
    QDir(gone).removeRecursively();
    // The categories get their folders without the final slash, while the window is expected to
    // report them with one, so the test also covers adding it. Not to be used on an empty string:
    // chopped(1) needs at least one character.
    auto noSlash = [](QString s) { return s.chopped(1); };

    Fixture f({{QStringLiteral("Pics"), noSlash(pics)},
               {QStringLiteral("Odd"), noSlash(odd)},
               {QStringLiteral("Same"), noSlash(pics)},
               {QStringLiteral("Same"), noSlash(other)},
               {QString(), noSlash(other)},
               {QStringLiteral("Gone"), noSlash(gone)},
               {QStringLiteral("Nowhere"), QString()}});
    // Entries with a repeated name, an empty name or an unusable folder still get a row, which
    // keeps the row numbers of the data table valid.
    QCOMPARE(f.list()->count(), 7);
    // Waits for the start folder's single picture, so that the counts checked later are measured
    // from a known state.
    QTRY_COMPARE(f.rows(), 1);
    control<QAction>(*f.w, "mnuMode_BrowseCat")->trigger();
    f.clickCategory(row);

    if (!folder.isEmpty()) {
        const QString expected = paths.path() + folder + QLatin1Char('/');
        // For the non-ASCII row the expected count is 1, the same as in the start folder, so there
        // only the folder and the title show that the click took effect.
        QTRY_COMPARE(f.rows(), files);
        QCOMPARE(f.w->currentFolder(), expected);
        QCOMPARE(control<ElidedLabel>(*f.w, "lblTitle")->fullText(), QStringLiteral("Contents of: ") + expected);
        QVERIFY(f.msgs.shown.isEmpty());
    } else {
        // A failed QCOMPARE leaves the function, so this check also guards the shown[0] accesses
        // after it.
        QCOMPARE(f.msgs.shown.size(), 1);
        QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Invalid Directory, Check This Category's Path"));
        QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Error:"));
        QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(f.msgs.shown[0].buttons, MsgButtons::Ok);
        // A refused category leaves the earlier listing, folder, tree path and title in place.
        QCOMPARE(f.rows(), 1);
        QCOMPARE(f.w->currentFolder(), f.start);
        QCOMPARE(control<LTDirTree>(*f.w, "LTDirTree")->path(), f.start);
        QCOMPARE(control<ElidedLabel>(*f.w, "lblTitle")->fullText(), QStringLiteral("Contents of: ") + f.start);
    }
}

void TestCategories::selectionIgnoresEntryWithoutCategory()
{
    Fixture f({{QStringLiteral("Gone"), QStringLiteral("/no/such/folder")}});
    control<QAction>(*f.w, "mnuMode_BrowseCat")->trigger();
    // Added straight to the widget, this second item has no entry in the categories file. The real
    // category before it has a missing folder, so opening that one by mistake would show a
    // message.
    f.list()->addItem(QStringLiteral("no category behind me"));
    f.clickCategory(1);
    QVERIFY(f.msgs.shown.isEmpty());
    QCOMPARE(f.w->currentFolder(), f.start);
}

void TestCategories::backToSystemShowsCategoryFolder()
{
    test::Sandbox paths;
    const QString pics = paths.makeDir(QStringLiteral("deep/down/pics"));
    paths.writePicture(QStringLiteral("deep/down/pics/a.bmp"));
    Fixture f({{QStringLiteral("Pics"), pics}});
    control<QAction>(*f.w, "mnuMode_BrowseCat")->trigger();
    f.clickCategory(0);
    QTRY_COMPARE(f.w->currentFolder(), pics);
    control<QAction>(*f.w, "mnuMode_BrowseSys")->trigger();
    QVERIFY(control<LTDirTree>(*f.w, "LTDirTree")->isVisible());
    QCOMPARE(control<LTDirTree>(*f.w, "LTDirTree")->path(), pics);
    // The path is expected at once, but the tree's current index may become valid only later, so
    // this check polls.
    QTRY_VERIFY(control<LTDirTree>(*f.w, "LTDirTree")->currentIndex().isValid());
    // filePath gives the folder without a final slash, so one is added before comparing with
    // `pics`.
    QCOMPARE(control<LTDirTree>(*f.w, "LTDirTree")
                     ->folderModel()
                     ->filePath(control<LTDirTree>(*f.w, "LTDirTree")->currentIndex()) +
                 QLatin1Char('/'),
             pics);
}

// A category whose name and folder are not UTF-8 opens its folder, and the
// file keeps their bytes when the program closes.
void TestCategories::categoryFolderNotUtf8()
{
    test::Sandbox paths;
    // The byte 0xE9 followed by 't', or at the end of the text, is not valid UTF-8. The escape
    // stops before 't' because that is not a hex digit, so folderName is three bytes: E9 74 E9.
    const QByteArray name("Bilder \xe9t\xe9"), folderName("\xe9t\xe9");
    const QString folder = paths.path() + pathFromNative(folderName);
    QCOMPARE(native::makeFolder(folder), 0);
    // Written under a plain name first, then moved into the folder by the native rename, which
    // returns 0 on success.
    const QString made = paths.writePicture(QStringLiteral("a.bmp"));
    QCOMPARE(native::renameNoReplace(made, folder + QStringLiteral("/a.bmp")), 0);
    // A folder that shows the same name, which must not be opened instead.
    QCOMPARE(native::makeFolder(displayName(folder)), 0);
    // The file holds the name and the folder as raw bytes, each ended by CR LF, and the folder has
    // no final slash although the window reports one.
    const QByteArray expected = name + "\r\n" + pathToNative(folder) + "\r\n";

    Fixture f({{pathFromNative(name), folder}});
    // The list shows the display form of the name, which differs from the stored form that leads
    // back to the bytes.
    QCOMPARE(f.mainNames(), QStringList{displayName(pathFromNative(name))});
    control<QAction>(*f.w, "mnuMode_BrowseCat")->trigger();
    f.clickCategory(0);
    QVERIFY(f.msgs.shown.isEmpty());
    // Compared as bytes, since the neighbouring folder looks the same when displayed.
    QCOMPARE(pathToNative(f.w->currentFolder()), pathToNative(folder) + '/');
    QCOMPARE(f.rows(), 1);
    f.w->close();
    QFile file(AppPaths::categoriesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

// ---- The default categories' pictures ---------------------------------------------

void TestCategories::defaultPicturesShipAndDecode_data()
{
    QTest::addColumn<QString>("folder");
    // "web" has to stay last: the format check in the test runs on that row and relies on the
    // others having run.
    for (const char* f : {"cosmic", "misc", "wood", "stone", "web"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestCategories::defaultPicturesShipAndDecode()
{
    QFETCH(QString, folder);
    // The macro is joined to the literal directly, so its value has to end in a slash.
    const QString source = QStringLiteral(MF_SOURCE_DATA_DIR "categories/") + folder;
    const QStringList files = QDir(source).entryList(QDir::Files, QDir::Name);
    // entryList is empty for a missing folder, so this catches that case too and prints the path.
    QVERIFY2(files.size() >= 3, qPrintable(source));
    // Static because the function is called anew for each row; the set gathers suffixes over the
    // whole run. Running the web row alone starts it empty.
    static QSet<QString> formats;
    for (const QString& name : files) {
        formats << QFileInfo(name).suffix().toLower();
        const DecodeResult r = test::decoder().decode(source + QLatin1Char('/') + name);
        // The message may be built even when the check passes, so errorOf is called only if the
        // result is an error.
        QVERIFY2(!isError(r), qPrintable(name + QStringLiteral(": ") + (isError(r) ? errorOf(r).description : "")));
        QVERIFY(pictureOf(r).naturalSize().width() >= 16);
        // The build tree has its copy beside the program.
        QVERIFY2(QFileInfo::exists(QStringLiteral(MF_BUILD_DIR "categories/") + folder + QLatin1Char('/') + name),
                 qPrintable(name));
    }
    // The sets must be equal, so an additional suffix such as "png" fails just as a missing one
    // does.
    if (folder == QLatin1String("web")) // the last row: every format has been seen
        QCOMPARE(formats, (QSet<QString>{"jpg", "gif", "bmp", "ico", "wmf"}));
}

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
