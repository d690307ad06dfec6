// Browse modes, choosing a category, the category editor dialogs and the
// default categories' pictures.

#include "ModalDriver.h"
#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "categories/CategoriesFile.h"
#include "categories/frmAddCategory.h"
#include "categories/frmEditCategories.h"
#include "common/MainWindowFixture.h"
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
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace mf;
using mf::test::onModal;

namespace {

// A main window over a sandbox whose categories file the test wrote.
struct Fixture : test::MainWindowFixture {
    QString start;

    explicit Fixture(const CategoryArray& categories)
    {
        settings.storeText(QStringLiteral("First"), QStringLiteral("False"));
        start = sandbox.makeDir(QStringLiteral("start"));
        sandbox.writePicture(QStringLiteral("start/one.bmp"));
        settings.storeText(QStringLiteral("LastDir"), start);
        writeCategoriesFile(AppPaths::categoriesFile(), categories, int(categories.size()));
        open();
    }

    QListWidget* list() const { return w->lvCategories; }
    int rows() const { return w->fileModel().rowCount(); }
    QStringList mainNames() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    void clickCategory(int row)
    {
        QListWidgetItem* item = list()->item(row);
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
};

template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void click(QWidget* parent, const char* name)
{
    QTest::mouseClick(child<QPushButton>(parent, name), Qt::LeftButton);
}

// Fills the small dialog and presses one of its buttons.
void fillAndPress(QDialog* d, const QString& name, const QString& dir, const char* button)
{
    child<QLineEdit>(d, "txtName")->setText(name);
    child<QLineEdit>(d, "txtDir")->setText(dir);
    click(d, button);
}

} // namespace

class TestCategories : public QObject {
    Q_OBJECT
private slots:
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
    void editorAddEditAndOk();
    void editorCancels();
    void smallDialogChecksBothBoxes_data();
    void smallDialogChecksBothBoxes();
    void smallDialogClearAndPicker();
    void smallDialogTabOrder();
    void editorDelete();
    void defaultPicturesShipAndDecode_data();
    void defaultPicturesShipAndDecode();
};

// ---- Browse modes ---------------------------------------------------------------

void TestCategories::browseModes_data()
{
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
    Fixture f({{QStringLiteral("A"), QStringLiteral("/nonexistent")}});
    QTRY_COMPARE(f.rows(), 1);
    const QString caption = f.w->lblTitle->fullText();
    f.w->setCurrentRow(0, true);
    for (QChar c : clicks)
        (c == QLatin1Char('c') ? f.w->mnuMode_BrowseCat : f.w->mnuMode_BrowseSys)->trigger();
    QCOMPARE(f.w->mnuMode_BrowseCat->isChecked(), categoriesMode);
    QCOMPARE(f.w->mnuMode_BrowseSys->isChecked(), !categoriesMode);
    QCOMPARE(f.w->dirTree->isVisible(), !categoriesMode);
    QCOMPARE(f.w->lvCategories->isVisible(), categoriesMode);
    // Nothing else changes.
    QCOMPARE(f.w->lblTitle->fullText(), caption);
    QCOMPARE(f.rows(), 1);
    QCOMPARE(f.w->currentRow(), 0);
    QCOMPARE(f.w->dirTree->path(), f.start);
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
    QTest::newRow("same name, first folder") << 2 << "pics" << 2;
    QTest::newRow("same name, second folder") << 3 << "other" << 3;
    QTest::newRow("empty name") << 4 << "other" << 3;
    QTest::newRow("folder removed") << 5 << "" << 0;
    QTest::newRow("empty directory") << 6 << "" << 0;
}

void TestCategories::selection()
{
    QFETCH(int, row);
    QFETCH(QString, folder);
    QFETCH(int, files);
    test::Sandbox paths; // folders the categories point at
    const QString pics = paths.makeDir(QStringLiteral("pics"));
    paths.writePicture(QStringLiteral("pics/a.jpg"));
    paths.writePicture(QStringLiteral("pics/b.gif"));
    const QString odd = paths.makeDir(QStringLiteral("Bilder für Ämter/ñandú ø"));
    paths.writePicture(QStringLiteral("Bilder für Ämter/ñandú ø/c.bmp"));
    const QString other = paths.makeDir(QStringLiteral("other"));
    for (const char* n : {"d.bmp", "e.bmp", "f.ico"})
        paths.writePicture(QStringLiteral("other/") + QLatin1String(n));
    const QString gone = paths.makeDir(QStringLiteral("gone"));
    QDir(gone).removeRecursively();
    auto noSlash = [](QString s) { return s.chopped(1); };

    Fixture f({{QStringLiteral("Pics"), noSlash(pics)},
               {QStringLiteral("Odd"), noSlash(odd)},
               {QStringLiteral("Same"), noSlash(pics)},
               {QStringLiteral("Same"), noSlash(other)},
               {QString(), noSlash(other)},
               {QStringLiteral("Gone"), noSlash(gone)},
               {QStringLiteral("Nowhere"), QString()}});
    QCOMPARE(f.list()->count(), 7);
    QTRY_COMPARE(f.rows(), 1);
    f.w->mnuMode_BrowseCat->trigger();
    f.clickCategory(row);

    if (!folder.isEmpty()) {
        const QString expected = paths.path() + folder + QLatin1Char('/');
        QTRY_COMPARE(f.rows(), files);
        QCOMPARE(f.w->currentFolder(), expected);
        QCOMPARE(f.w->lblTitle->fullText(), QStringLiteral("Contents of: ") + expected);
        QVERIFY(f.msgs.shown.isEmpty());
    } else {
        QCOMPARE(f.msgs.shown.size(), 1);
        QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Invalid Directory, Check This Category's Path"));
        QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Error:"));
        QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
        QCOMPARE(f.msgs.shown[0].buttons, MsgButtons::Ok);
        QCOMPARE(f.rows(), 1);
        QCOMPARE(f.w->currentFolder(), f.start);
        QCOMPARE(f.w->dirTree->path(), f.start);
        QCOMPARE(f.w->lblTitle->fullText(), QStringLiteral("Contents of: ") + f.start);
    }
}

void TestCategories::selectionIgnoresEntryWithoutCategory()
{
    Fixture f({{QStringLiteral("Gone"), QStringLiteral("/no/such/folder")}});
    f.w->mnuMode_BrowseCat->trigger();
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
    f.w->mnuMode_BrowseCat->trigger();
    f.clickCategory(0);
    QTRY_COMPARE(f.w->currentFolder(), pics);
    f.w->mnuMode_BrowseSys->trigger();
    QVERIFY(f.w->dirTree->isVisible());
    QCOMPARE(f.w->dirTree->path(), pics);
    QTRY_VERIFY(f.w->dirTree->currentIndex().isValid());
    QCOMPARE(f.w->dirTree->folderModel()->filePath(f.w->dirTree->currentIndex()) + QLatin1Char('/'), pics);
}

// A category whose name and folder are not UTF-8 opens its folder, and the
// file keeps their bytes when the program closes.
void TestCategories::categoryFolderNotUtf8()
{
    test::Sandbox paths;
    const QByteArray name("Bilder \xe9t\xe9"), folderName("\xe9t\xe9");
    const QString folder = paths.path() + pathFromNative(folderName);
    QCOMPARE(native::makeFolder(folder), 0);
    const QString made = paths.writePicture(QStringLiteral("a.bmp"));
    QCOMPARE(native::renameNoReplace(made, folder + QStringLiteral("/a.bmp")), 0);
    // A folder that shows the same name, which must not be opened instead.
    QCOMPARE(native::makeFolder(displayName(folder)), 0);
    const QByteArray expected = name + "\r\n" + pathToNative(folder) + "\r\n";

    Fixture f({{pathFromNative(name), folder}});
    QCOMPARE(f.mainNames(), QStringList{displayName(pathFromNative(name))});
    f.w->mnuMode_BrowseCat->trigger();
    f.clickCategory(0);
    QVERIFY(f.msgs.shown.isEmpty());
    QCOMPARE(pathToNative(f.w->currentFolder()), pathToNative(folder) + '/');
    QCOMPARE(f.rows(), 1);
    f.w->close();
    QFile file(AppPaths::categoriesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
}

// ---- The editor -----------------------------------------------------------------

void TestCategories::editorAddEditAndOk()
{
    Fixture f({{QStringLiteral("Cosmic"), QStringLiteral("/c")}, {QStringLiteral("Wood"), QStringLiteral("/w")}});
    const QByteArray fileBefore = [&] {
        QFile file(AppPaths::categoriesFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    QStringList listed;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        auto* lst = child<QListWidget>(editor, "lstCategories");
        for (int i = 0; i < lst->count(); ++i)
            listed << lst->item(i)->text();
        QCOMPARE(editor->windowTitle(), QStringLiteral("Add/Edit Categories"));
        // Centred over the main window.
        QVERIFY(qAbs(editor->geometry().center().x() - f.w->frameGeometry().center().x()) <= 20);

        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            QVERIFY(child<QLineEdit>(d, "txtName")->text().isEmpty());
            fillAndPress(d, QStringLiteral("Stone"), QStringLiteral("/s"), "cmdOK");
        });
        click(editor, "cmdAdd");
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            // A name of spaces is a name; Enter is OK.
            child<QLineEdit>(d, "txtName")->setText(QStringLiteral("   "));
            child<QLineEdit>(d, "txtDir")->setText(QStringLiteral("/spaces"));
            QTest::keyClick(child<QLineEdit>(d, "txtDir"), Qt::Key_Return);
        });
        click(editor, "cmdAdd");

        lst->setCurrentRow(1);
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            QCOMPARE(child<QLineEdit>(d, "txtName")->text(), QStringLiteral("Wood"));
            QCOMPARE(child<QLineEdit>(d, "txtDir")->text(), QStringLiteral("/w"));
            fillAndPress(d, QStringLiteral("Timber"), QStringLiteral("/t"), "cmdOK");
        });
        click(editor, "cmdEdit");
        QCOMPARE(lst->item(1)->text(), QStringLiteral("Timber"));
        // The main list waits for the editor's OK.
        QCOMPARE(f.mainNames(), QStringList({"Cosmic", "Wood"}));
        click(editor, "cmdOK");
    });
    f.w->mnuTools_EditCategories->trigger();

    QCOMPARE(listed, QStringList({"Cosmic", "Wood"}));
    QCOMPARE(f.mainNames(), QStringList({"Cosmic", "Timber", "Stone", "   "}));
    const CategoryArray expected{{QStringLiteral("Cosmic"), QStringLiteral("/c")},
                                 {QStringLiteral("Timber"), QStringLiteral("/t")},
                                 {QStringLiteral("Stone"), QStringLiteral("/s")},
                                 {QStringLiteral("   "), QStringLiteral("/spaces")}};
    QCOMPARE(f.w->categories(), expected);
    QVERIFY(f.msgs.shown.isEmpty());
    // Nothing is written until the categories are saved.
    QFile file(AppPaths::categoriesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fileBefore);
    file.close();
    f.w->SaveCategories();
    CategoryArray saved;
    QVERIFY(readCategoriesFile(AppPaths::categoriesFile(), saved));
    QCOMPARE(saved, expected);
}

void TestCategories::editorCancels()
{
    Fixture f({{QStringLiteral("Cosmic"), QStringLiteral("/c")}});
    // Add, Cancel in the small dialog; Edit, Cancel in the small dialog; then Add
    // and Cancel in the editor.
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        auto* lst = child<QListWidget>(editor, "lstCategories");
        onModal(QStringLiteral("frmAddCategory"),
                [&](QDialog* d) { fillAndPress(d, QStringLiteral("X"), QStringLiteral("/x"), "cmdCancel"); });
        click(editor, "cmdAdd");
        QCOMPARE(lst->count(), 1);
        QCOMPARE(f.w->categories().size(), 1);

        lst->setCurrentRow(0);
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            child<QLineEdit>(d, "txtName")->setText(QStringLiteral("Changed"));
            QTest::keyClick(child<QLineEdit>(d, "txtName"), Qt::Key_Escape);
        });
        click(editor, "cmdEdit");
        QCOMPARE(lst->item(0)->text(), QStringLiteral("Cosmic"));
        QCOMPARE(f.w->categories()[0], (Category{QStringLiteral("Cosmic"), QStringLiteral("/c")}));

        // Edit with no row selected does nothing.
        lst->clearSelection();
        click(editor, "cmdEdit");
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == editor);

        onModal(QStringLiteral("frmAddCategory"),
                [&](QDialog* d) { fillAndPress(d, QStringLiteral("New"), QStringLiteral("/n"), "cmdOK"); });
        click(editor, "cmdAdd");
        QCOMPARE(lst->count(), 2);
        click(editor, "cmdCancel");
    });
    f.w->mnuTools_EditCategories->trigger();
    QCOMPARE(f.mainNames(), QStringList({"Cosmic"}));
    f.w->SaveCategories();
    CategoryArray saved;
    readCategoriesFile(AppPaths::categoriesFile(), saved);
    QCOMPARE(saved, (CategoryArray{{QStringLiteral("Cosmic"), QStringLiteral("/c")}}));

    // The next opening lists only what the main list shows, and closing it by
    // its frame changes nothing.
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        QCOMPARE(child<QListWidget>(editor, "lstCategories")->count(), 1);
        editor->close();
    });
    f.w->mnuTools_EditCategories->trigger();
    QCOMPARE(f.mainNames(), QStringList({"Cosmic"}));
}

void TestCategories::smallDialogChecksBothBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");
    QTest::newRow("empty name") << ""
                                << "/d";
    QTest::newRow("empty directory") << "N"
                                     << "";
    QTest::newRow("both empty") << ""
                                << "";
}

void TestCategories::smallDialogChecksBothBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, dir);
    Fixture f({});
    bool stayedOpen = false;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            fillAndPress(d, name, dir, "cmdOK");
            stayedOpen = d->isVisible() && child<QLineEdit>(d, "txtName")->text() == name &&
                         child<QLineEdit>(d, "txtDir")->text() == dir;
            fillAndPress(d, QStringLiteral("Fixed"), QStringLiteral("/fixed"), "cmdOK");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdOK");
    });
    f.w->mnuTools_EditCategories->trigger();
    QVERIFY(stayedOpen);
    QCOMPARE(f.msgs.shown.size(), 1);
    QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Please Enter A Name And Directory For This Cateogry"));
    QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
    QCOMPARE(f.mainNames(), QStringList({"Fixed"}));
}

void TestCategories::smallDialogClearAndPicker()
{
    Fixture f({});
    // The first showing of the picker chooses the start folder with OK, the
    // second is cancelled.
    const QString picked = f.sandbox.makeDir(QStringLiteral("picked"));
    int showings = 0;
    QString pickerOwner;
    QString pickerCaption;
    f.picker.driver = [&](frmBrowse& d) {
        pickerOwner = d.parentWidget() ? d.parentWidget()->objectName() : QString();
        pickerCaption = d.windowTitle();
        if (showings++ == 0) {
            d.LTDirTree_->setPath(picked);
            d.Command1->click();
        } else {
            d.Command2->click();
        }
    };
    QStringList seen;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            auto* dir = child<QLineEdit>(d, "txtDir");
            dir->setText(QStringLiteral("typed"));
            click(d, "cmdBrowse");
            seen << dir->text();
            click(d, "cmdBrowse"); // the picker is cancelled
            seen << dir->text();
            fillAndPress(d, QStringLiteral("Name"), QStringLiteral("Dir"), "cmdClear");
            seen << child<QLineEdit>(d, "txtName")->text() + QLatin1Char('|') + dir->text();
            QVERIFY(d->isVisible());
            click(d, "cmdCancel");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdCancel");
    });
    f.w->mnuTools_EditCategories->trigger();
    QCOMPARE(seen, QStringList({picked, "", "|"}));
    QCOMPARE(pickerOwner, QStringLiteral("frmAddCategory"));
    QCOMPARE(pickerCaption, QStringLiteral("Please Select A Directory..."));
}

// Tab goes Name, Directory, "...", OK, Cancel, Clear and round again.
void TestCategories::smallDialogTabOrder()
{
    Fixture f({});
    QStringList order;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            QWidget* w = child<QLineEdit>(d, "txtName");
            for (int i = 0; i < 7; ++i) {
                order << w->objectName();
                do
                    w = w->nextInFocusChain();
                while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(d));
            }
            click(d, "cmdCancel");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdCancel");
    });
    f.w->mnuTools_EditCategories->trigger();
    QCOMPARE(order, QStringList({"txtName", "txtDir", "cmdBrowse", "cmdOK", "cmdCancel", "cmdClear", "txtName"}));
}

void TestCategories::editorDelete()
{
    Fixture f({{QStringLiteral("A"), QStringLiteral("/a")},
               {QStringLiteral("B"), QStringLiteral("/b")},
               {QStringLiteral("C"), QStringLiteral("/c")}});
    f.msgs.answers = {MsgAnswer::No, MsgAnswer::Yes};
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        auto* lst = child<QListWidget>(editor, "lstCategories");
        click(editor, "cmdDelete"); // nothing selected: no question
        QCOMPARE(f.msgs.shown.size(), 0);
        lst->setCurrentRow(1);
        click(editor, "cmdDelete"); // No
        QCOMPARE(lst->count(), 3);
        click(editor, "cmdDelete"); // Yes
        QCOMPARE(lst->count(), 2);
        QCOMPARE(lst->item(1)->text(), QStringLiteral("C"));
        QCOMPARE(f.mainNames(), QStringList({"A", "B", "C"}));
        click(editor, "cmdOK");
    });
    f.w->mnuTools_EditCategories->trigger();
    QCOMPARE(f.msgs.shown.size(), 2);
    QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Delete This Category?"));
    QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(f.msgs.shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(f.mainNames(), QStringList({"A", "C"}));
    QCOMPARE(f.w->categories(),
             (CategoryArray{{QStringLiteral("A"), QStringLiteral("/a")}, {QStringLiteral("C"), QStringLiteral("/c")}}));
}

// ---- The default categories' pictures ---------------------------------------------

void TestCategories::defaultPicturesShipAndDecode_data()
{
    QTest::addColumn<QString>("folder");
    for (const char* f : {"cosmic", "misc", "wood", "stone", "web"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestCategories::defaultPicturesShipAndDecode()
{
    QFETCH(QString, folder);
    const QString source = QStringLiteral(MF_SOURCE_DATA_DIR "categories/") + folder;
    const QStringList files = QDir(source).entryList(QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 3, qPrintable(source));
    static QSet<QString> formats;
    for (const QString& name : files) {
        formats << QFileInfo(name).suffix().toLower();
        const DecodeResult r = Decode(source + QLatin1Char('/') + name);
        QVERIFY2(!isError(r), qPrintable(name + QStringLiteral(": ") + (isError(r) ? errorOf(r).description : "")));
        QVERIFY(pictureOf(r).naturalSize().width() >= 16);
        // The build tree has its copy beside the program.
        QVERIFY2(QFileInfo::exists(QStringLiteral(MF_BUILD_DIR "categories/") + folder + QLatin1Char('/') + name),
                 qPrintable(name));
    }
    if (folder == QLatin1String("web")) // the last row: every format has been seen
        QCOMPARE(formats, (QSet<QString>{"jpg", "gif", "bmp", "ico", "wmf"}));
}

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
