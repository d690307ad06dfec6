/*
 * Answers commands from plain values a test sets up, and records much of what they ask for. list()
 * fills the rows from a folder and drops the current row and the selection, so select() has to
 * come after it; selectedNames() and removeRow() then work on those rows by number. Setting a
 * background runs the real command against the fake desktop, messages and store.
 */
#include "FakeWindow.h"
#include "common/TestDecoder.h"

#include "backgrounds/WallpaperCommand.h"

namespace mf::test {

QString ScriptedPicker::pickFolder(QWidget* owner, const QString& caption)
{
    captions << caption;
    owners << (owner ? owner->objectName() : QString());
    if (whileOpen)
        whileOpen();
    // With answers {a, b}, three calls give a, b and then folder, which is never used up.
    return answers.isEmpty() ? folder : answers.takeFirst();
}

FakeWindow::FakeWindow() = default;
FakeWindow::~FakeWindow() = default;

void FakeWindow::list(const QString& f)
{
    folder = f;
    fileList.setPath(f);
    fileList.Refresh();
    rows.clear();
    for (const FileEntry& e : fileList.entries())
        rows << e.name;
    current = -1;
    selected.clear();
}

void FakeWindow::select(const QStringList& names, const QString& currentName)
{
    selected.clear();
    for (const QString& n : names)
        selected.insert(rowOf(n));
    current = rowOf(currentName);
}

void FakeWindow::setAsBackground(const QString& picture, QWidget* parent)
{
    WallpaperCommand::run(picture, desk, msgs, store, test::decoder(), parent);
}

MsgAnswer FakeWindow::showMessage(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                                  MsgAnswer defaultAnswer)
{
    return msgs.show(&window, text, caption, icon, buttons, defaultAnswer);
}

void FakeWindow::adoptWindow(QWidget& w)
{
    // setParent without flags would turn the window into a plain child widget, so its own are
    // passed along.
    w.setParent(&window, w.windowFlags());
    w.setWindowIcon(window.windowIcon());
}

QStringList FakeWindow::selectedNames() const
{
    QStringList names;
    // Without a current row the result is empty, whatever is selected. Otherwise names come in row
    // order, not in the order selected.
    if (current < 0)
        return names;
    for (int row = 0; row < rows.size(); ++row)
        if (selected.contains(row))
            names << rows[row];
    return names;
}

void FakeWindow::removeRow(int row)
{
    removedRows << row;
    rows.removeAt(row);
}

bool FakeWindow::sendKeyToNameEditor(NameEditKey key)
{
    if (!editingName)
        return false;
    editorKeys << key;
    return true;
}

int FakeWindow::showFolder(const QString& f)
{
    shownFolders << f;
    return showFolderResult;
}

void FakeWindow::showCategories(int count)
{
    shownCategoryNames.clear();
    // A count beyond the stored categories lists just those there are; the categories themselves
    // stay untouched.
    for (int i = 0; i < count && i < cats.size(); ++i)
        shownCategoryNames << cats[i].Name;
}

} // namespace mf::test
