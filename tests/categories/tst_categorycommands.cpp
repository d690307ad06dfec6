// The category editor and its small dialog over a stand-in for the main
// window: adding, editing, deleting, cancelling, the checks of both boxes and
// the folder picker. The browse modes and choosing a category through the
// real window are tst_categories'.

#include "ModalDriver.h"
#include "categories/CategoryCommands.h"
#include "common/FakeWindow.h"
#include "core/NativePath.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace mf;
using mf::test::onModal;

namespace {

// The category commands over the stand-in, which shows these categories.
struct Editor {
    // Members are destroyed in reverse order, so the commands go before the window they were
    // given, and the sandbox outlives both.
    test::Sandbox sandbox;
    test::FakeWindow ctx;
    CategoryCommands cmd{ctx, ctx};
    test::RecordingMessages& msgs = ctx.msgs;

    explicit Editor(const CategoryArray& categories)
    {
        // The categories have to be in place before showCategories, which copies the names out of
        // them; called first, it would list nothing.
        ctx.cats = categories;
        ctx.showCategories(int(categories.size()));
        ctx.window.setGeometry(200, 150, 500, 400);
        ctx.window.show();
    }
    // The main window's category list.
    QStringList mainNames() const
    {
        // Reads the rows showCategories last listed, not the stored categories, so a change that
        // was stored but never shown does not appear here.
        QStringList out;
        for (const QString& name : ctx.shownCategoryNames)
            out << displayName(name);
        return out;
    }
};

// A control is found by type and object name at any depth. A missing one ends the whole test
// program, so callers use the result without a null check.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

void click(QWidget* parent, const char* name)
{
    // The click is handled before this returns. When the button opens a modal dialog, that means
    // after the dialog has closed, so the handler for it must be set with onModal beforehand.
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

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. Each test builds its own Editor, so no categories carry over.
class TestCategoryCommands : public QObject {
    Q_OBJECT
private slots:
    void editorAddEditAndOk();
    void editorCancels();
    void smallDialogChecksBothBoxes_data();
    void smallDialogChecksBothBoxes();
    void smallDialogClearAndPicker();
    void smallDialogTabOrder();
    void editorDelete();
};

// Adds two categories, edits one and accepts. Everything between opening and closing the editor
// runs in the handler, since EditCategories returns only when the editor is closed.
void TestCategoryCommands::editorAddEditAndOk()
{
    Editor f({{QStringLiteral("Cosmic"), QStringLiteral("/c")}, {QStringLiteral("Wood"), QStringLiteral("/w")}});
    // Filled in the handler and compared after the editor has closed, because a failed QCOMPARE
    // inside a lambda leaves only that lambda.
    QStringList listed;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        auto* lst = child<QListWidget>(editor, "lstCategories");
        for (int i = 0; i < lst->count(); ++i)
            listed << lst->item(i)->text();
        QCOMPARE(editor->windowTitle(), QStringLiteral("Add/Edit Categories"));
        // Centred over the main window.
        QVERIFY(qAbs(editor->geometry().center().x() - f.ctx.window.frameGeometry().center().x()) <= 20);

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

        // Row 1 is Wood: the two additions went in after it, at rows 2 and 3.
        lst->setCurrentRow(1);
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            QCOMPARE(child<QLineEdit>(d, "txtName")->text(), QStringLiteral("Wood"));
            QCOMPARE(child<QLineEdit>(d, "txtDir")->text(), QStringLiteral("/w"));
            fillAndPress(d, QStringLiteral("Timber"), QStringLiteral("/t"), "cmdOK");
        });
        click(editor, "cmdEdit");
        // The editor's own row changes as soon as the small dialog is accepted, while the main
        // list still has neither the new name nor the two additions.
        QCOMPARE(lst->item(1)->text(), QStringLiteral("Timber"));
        // The main list waits for the editor's OK.
        QCOMPARE(f.mainNames(), QStringList({"Cosmic", "Wood"}));
        click(editor, "cmdOK");
    });
    f.cmd.EditCategories();

    QCOMPARE(listed, QStringList({"Cosmic", "Wood"}));
    QCOMPARE(f.mainNames(), QStringList({"Cosmic", "Timber", "Stone", "   "}));
    const CategoryArray expected{{QStringLiteral("Cosmic"), QStringLiteral("/c")},
                                 {QStringLiteral("Timber"), QStringLiteral("/t")},
                                 {QStringLiteral("Stone"), QStringLiteral("/s")},
                                 {QStringLiteral("   "), QStringLiteral("/spaces")}};
    QCOMPARE(f.ctx.categories(), expected);
    QVERIFY(f.msgs.shown.isEmpty());
}

void TestCategoryCommands::editorCancels()
{
    Editor f({{QStringLiteral("Cosmic"), QStringLiteral("/c")}});
    // Add, Cancel in the small dialog; Edit, Cancel in the small dialog; then Add
    // and Cancel in the editor.
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        auto* lst = child<QListWidget>(editor, "lstCategories");
        onModal(QStringLiteral("frmAddCategory"),
                [&](QDialog* d) { fillAndPress(d, QStringLiteral("X"), QStringLiteral("/x"), "cmdCancel"); });
        click(editor, "cmdAdd");
        QCOMPARE(lst->count(), 1);
        QCOMPARE(f.ctx.categories().size(), 1);

        lst->setCurrentRow(0);
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            child<QLineEdit>(d, "txtName")->setText(QStringLiteral("Changed"));
            QTest::keyClick(child<QLineEdit>(d, "txtName"), Qt::Key_Escape);
        });
        click(editor, "cmdEdit");
        QCOMPARE(lst->item(0)->text(), QStringLiteral("Cosmic"));
        QCOMPARE(f.ctx.categories()[0], (Category{QStringLiteral("Cosmic"), QStringLiteral("/c")}));

        // Edit with no row selected does nothing.
        lst->clearSelection();
        // clearSelection leaves row 0 current in Qt, so this tells a selected row from a merely
        // current one. No handler is set, as no small dialog is expected.
        click(editor, "cmdEdit");
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == editor);

        onModal(QStringLiteral("frmAddCategory"),
                [&](QDialog* d) { fillAndPress(d, QStringLiteral("New"), QStringLiteral("/n"), "cmdOK"); });
        click(editor, "cmdAdd");
        QCOMPARE(lst->count(), 2);
        click(editor, "cmdCancel");
    });
    f.cmd.EditCategories();
    // One shown name also sets the length of the next comparison: with a count of 1, mid(0, 1)
    // looks at Cosmic alone and leaves out whatever else may be stored behind it.
    QCOMPARE(f.mainNames(), QStringList({"Cosmic"}));
    // What the window saves: the categories its list shows.
    QCOMPARE(f.ctx.categories().mid(0, f.ctx.shownCategoryCount()),
             (CategoryArray{{QStringLiteral("Cosmic"), QStringLiteral("/c")}}));

    // The next opening lists only what the main list shows, and closing it by
    // its frame changes nothing.
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        QCOMPARE(child<QListWidget>(editor, "lstCategories")->count(), 1);
        editor->close();
    });
    f.cmd.EditCategories();
    QCOMPARE(f.mainNames(), QStringList({"Cosmic"}));
}

void TestCategoryCommands::smallDialogChecksBothBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");
    // Every row leaves at least one box empty. The last leaves both, and must still bring up one
    // message, not one for each box.
    QTest::newRow("empty name") << ""
                                << "/d";
    QTest::newRow("empty directory") << "N"
                                     << "";
    QTest::newRow("both empty") << ""
                                << "";
}

void TestCategoryCommands::smallDialogChecksBothBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, dir);
    Editor f({});
    bool stayedOpen = false;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            fillAndPress(d, name, dir, "cmdOK");
            // A refused OK must keep the dialog up and leave both boxes as they were.
            stayedOpen = d->isVisible() && child<QLineEdit>(d, "txtName")->text() == name &&
                         child<QLineEdit>(d, "txtDir")->text() == dir;
            // The valid second try closes the dialog; until it does, the click on cmdAdd does not
            // return.
            fillAndPress(d, QStringLiteral("Fixed"), QStringLiteral("/fixed"), "cmdOK");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdOK");
    });
    f.cmd.EditCategories();
    QVERIFY(stayedOpen);
    QCOMPARE(f.msgs.shown.size(), 1);
    QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Please Enter A Name And Directory For This Cateogry"));
    QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
    QCOMPARE(f.mainNames(), QStringList({"Fixed"}));
}

void TestCategoryCommands::smallDialogClearAndPicker()
{
    Editor f({});
    // The first showing of the picker chooses the start folder with OK, the
    // second is cancelled.
    const QString picked = f.sandbox.makeDir(QStringLiteral("picked"));
    // Taken from the front, one for each showing: the folder first, then an empty string, which
    // stands for Cancel.
    f.ctx.picker.answers = {picked, QString()};
    QStringList seen;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            auto* dir = child<QLineEdit>(d, "txtDir");
            dir->setText(QStringLiteral("typed"));
            click(d, "cmdBrowse");
            // Expected in turn: the picked folder in place of the typed text, then an empty box,
            // since a cancelled picker clears the directory instead of keeping it.
            seen << dir->text();
            click(d, "cmdBrowse"); // the picker is cancelled
            seen << dir->text();
            fillAndPress(d, QStringLiteral("Name"), QStringLiteral("Dir"), "cmdClear");
            // Joining with a bar checks both boxes in one entry: Name and Dir would give Name|Dir,
            // two empty boxes give a lone bar.
            seen << child<QLineEdit>(d, "txtName")->text() + QLatin1Char('|') + dir->text();
            QVERIFY(d->isVisible());
            click(d, "cmdCancel");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdCancel");
    });
    f.cmd.EditCategories();
    QCOMPARE(seen, QStringList({picked, "", "|"}));
    // Both pickers must belong to the small dialog, not to the editor beneath it.
    QCOMPARE(f.ctx.picker.owners, QStringList({"frmAddCategory", "frmAddCategory"}));
    QCOMPARE(f.ctx.picker.captions.value(0), QStringLiteral("Please Select A Directory..."));
}

// Tab goes Name, Directory, "...", OK, Cancel, Clear and round again.
void TestCategoryCommands::smallDialogTabOrder()
{
    Editor f({});
    QStringList order;
    onModal(QStringLiteral("frmEditCategories"), [&](QDialog* editor) {
        onModal(QStringLiteral("frmAddCategory"), [&](QDialog* d) {
            QWidget* w = child<QLineEdit>(d, "txtName");
            // Seven names for six controls: the last shows that the chain comes back to txtName.
            // Each is recorded before the step, so the first is the starting box.
            for (int i = 0; i < 7; ++i) {
                order << w->objectName();
                // Follows the focus chain itself, so no Tab keys are sent. The chain also holds
                // widgets that Tab passes over, such as labels, hence the skipping; the do loop
                // moves on at least once.
                do
                    w = w->nextInFocusChain();
                while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(d));
            }
            click(d, "cmdCancel");
        });
        click(editor, "cmdAdd");
        click(editor, "cmdCancel");
    });
    f.cmd.EditCategories();
    QCOMPARE(order, QStringList({"txtName", "txtDir", "cmdBrowse", "cmdOK", "cmdCancel", "cmdClear", "txtName"}));
}

void TestCategoryCommands::editorDelete()
{
    Editor f({{QStringLiteral("A"), QStringLiteral("/a")},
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
        // Row 1 is still selected after the No, so B is the one deleted and C moves up from row 2
        // to row 1.
        click(editor, "cmdDelete"); // Yes
        QCOMPARE(lst->count(), 2);
        QCOMPARE(lst->item(1)->text(), QStringLiteral("C"));
        QCOMPARE(f.mainNames(), QStringList({"A", "B", "C"}));
        click(editor, "cmdOK");
    });
    f.cmd.EditCategories();
    QCOMPARE(f.msgs.shown.size(), 2);
    QCOMPARE(f.msgs.shown[0].text, QStringLiteral("Delete This Category?"));
    QCOMPARE(f.msgs.shown[0].caption, QStringLiteral("Warning"));
    QCOMPARE(f.msgs.shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(f.mainNames(), QStringList({"A", "C"}));
    QCOMPARE(f.ctx.categories(),
             (CategoryArray{{QStringLiteral("A"), QStringLiteral("/a")}, {QStringLiteral("C"), QStringLiteral("/c")}}));
}

// The class with Q_OBJECT is in this source file, so its moc output has to be included here for
// the test to link.
QTEST_MAIN(TestCategoryCommands)
#include "tst_categorycommands.moc"
