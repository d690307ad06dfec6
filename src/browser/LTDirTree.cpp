/*
 * Shows the folders as a tree and keeps one of them current. A click on its own only moves the
 * highlight and is reported through mouseButton(), while setPath(), a keyboard move and a finished
 * lookup end in makeCurrent(), which stores the path, reveals it and emits change(). The flag
 * settingIndex_ is raised while code here moves the view's selection, so that currentChanged()
 * does not take the move for a user's choice. The folder commands check the path, ask through
 * messages_, act on the disk and then bring the tree up to date; until setServices() has supplied
 * messages_ they return without doing anything.
 */
#include "LTDirTree.h"

#include "FolderTreeAccessible.h"
#include "FolderTreeModel.h"

#include "core/Errors.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>

namespace mf {

LTDirTree::LTDirTree(QWidget* parent) : QTreeView(parent)
{
    // Screen readers see the rows as shown and the selected one among them.
    FolderTreeAccessible::installFactory();
    model_ = new FolderTreeModel(this);
    // The model has to be in place before setPath() below, because showCurrent() asks it for the
    // folder's row.
    setModel(model_);
    header()->hide();
    setUniformRowHeights(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAccessibleName(QStringLiteral("Folders"));
    // The change() raised here comes before a caller can connect to it, so the starting folder has
    // to be read from path().
    setPath(native::homePath());
}

void LTDirTree::setServices(Messages* messages, Desktop* desktop)
{
    messages_ = messages;
    desktop_ = desktop;
}

// Cleans the path and ends it with exactly one slash: "/a/b//" becomes "/a/b/", and "/" stays "/".
// The closing slash matters to prefix tests, where "/a/b/" must not match "/a/bc/".
QString LTDirTree::withSlash(const QString& folder)
{
    QString f = QDir::cleanPath(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

int LTDirTree::setPath(const QString& folder)
{
    if (!native::isFolder(folder))
        return kPathNotFound;
    // A lookup still running is dropped so that its late answer cannot replace this folder. This
    // comes after the check, so a call that fails leaves the lookup going.
    lookup_.drop();
    makeCurrent(native::absolutePath(folder));
    return 0;
}

// The ticket ties the answer to this request: the callback makes the folder current only if the
// ticket is still accepted when the answer arrives.
void LTDirTree::setPathLater(const QString& folder)
{
    const QString absolute = QDir::cleanPath(native::absolutePath(folder));
    const LatestRequest::Ticket ticket = lookup_.issue();
    model_->lookUp(absolute, [this, ticket, absolute](bool isFolder) {
        // accept() stands first so that it also runs for an answer that found no folder.
        if (lookup_.accept(ticket) && isFolder)
            makeCurrent(absolute);
    });
}

void LTDirTree::makeCurrent(const QString& absolute)
{
    current_ = withSlash(absolute);
    showCurrent();
    emit change();
}

void LTDirTree::showCurrent()
{
    // The model is asked without the closing slash, except for the root, whose slash is the whole
    // path.
    QString modelPath = current_;
    if (modelPath.size() > 1)
        modelPath.chop(1);
    // A folder the model has no row for stays current; only the highlight is left where it was.
    const QModelIndex index = model_->index(modelPath);
    if (!index.isValid())
        return;
    // setCurrentIndex() calls currentChanged() before it returns, and without the flag that would
    // be handled as a keyboard move. The ancestors are expanded so that the row can be seen; the
    // folder itself is not.
    settingIndex_ = true;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    settingIndex_ = false;
}

QString LTDirTree::folderAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return {};
    return withSlash(model_->filePath(index));
}

void LTDirTree::refresh()
{
    reread(QString());
    showCurrent();
    // The folder may have new or fewer files: report it as changed so that its
    // list is read again, unless it went away with the re-read.
    if (native::isFolder(current_))
        emit change();
}

void LTDirTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        // Other buttons leave the current folder as it is.
        emit mouseButton(event->button(), event->modifiers(), pos);
        return;
    }
    const QModelIndex index = indexAt(pos);
    // A row's rectangle starts right of its expander, so with the left edge at 40 a press at 25
    // only opens or closes the branch and is not reported as a press on the folder.
    const bool onExpander = index.isValid() && pos.x() < visualRect(index).left();
    // The base class moves the highlight here, but current_ stays as it is: whoever receives
    // mouseButton() decides whether the folder becomes current.
    settingIndex_ = true;
    QTreeView::mousePressEvent(event);
    settingIndex_ = false;
    if (!onExpander)
        emit mouseButton(event->button(), event->modifiers(), pos);
}

void LTDirTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (settingIndex_ || !current.isValid())
        return;
    // The keyboard moved to another folder: it becomes current as a click would.
    const QString folder = withSlash(model_->filePath(current));
    // Arriving at the folder that is already current would otherwise raise change() again.
    if (folder != current_)
        setPath(folder);
}

bool LTDirTree::validNewName(const QString& name, const QString& caption)
{
    QString problem;
    // Trimming serves this test only; a name with spaces around it passes and keeps them.
    if (name.trimmed().isEmpty())
        problem = QStringLiteral("Please enter a name for the folder.");
    else if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        problem = QStringLiteral("A folder name cannot contain \"/\" or be \".\" or \"..\".");
    if (problem.isEmpty())
        return true;
    // Without messages_ the name is still refused, just silently.
    if (messages_)
        messages_->warn(this, problem, caption);
    return false;
}

void LTDirTree::createFolder(const QString& folder)
{
    if (!messages_)
        return;
    const QString caption = QStringLiteral("Create New Dir");
    const QString shownFolder = displayName(folder);
    // askText() is given this as the suggestion and leaves the typed name in it.
    QString name = QStringLiteral("New Folder");
    if (!messages_->askText(this, caption, QStringLiteral("Name of the new folder in %1:").arg(shownFolder), name))
        return;
    if (!validNewName(name, caption))
        return;
    // The folder is its exact bytes; the typed name is text.
    name = displayName(name);
    const QString target = withSlash(folder) + name;
    if (native::pathExists(target)) {
        messages_->warn(this, QStringLiteral("\"%1\" already exists.").arg(name), caption);
        return;
    }
    // Zero means success; any other result is an error number that qt_error_string() turns into
    // words.
    if (const int err = native::makeFolder(target)) {
        messages_->show(this,
                        QStringLiteral("The folder \"%1\" could not be created in %2: %3.")
                            .arg(name, shownFolder, qt_error_string(err)),
                        caption, MsgIcon::Critical);
        return;
    }
    setPath(target);
}

void LTDirTree::renameFolder(const QString& folder)
{
    if (!messages_)
        return;
    const QString caption = QStringLiteral("Rename");
    const QString clean = QDir::cleanPath(native::absolutePath(folder));
    if (clean == QLatin1String("/") || !native::isFolder(clean)) {
        messages_->warn(this, QStringLiteral("This folder cannot be renamed."), caption);
        return;
    }
    // Splits the path at its last slash. "/a/b" gives "/a" and "b"; for "/a" the slash is at 0,
    // and the minimum length of 1 keeps "/" as the parent instead of an empty path.
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString parentPath = clean.left(qMax<qsizetype>(slash, 1));
    const QString oldName = clean.mid(slash + 1);
    QString typed = displayName(oldName);
    if (!messages_->askText(this, caption, QStringLiteral("New name for %1:").arg(displayName(folder)), typed))
        return;
    // Left as shown, the name keeps its own bytes: nothing to rename.
    const QString name = editedText(typed, oldName);
    if (name == oldName || !validNewName(name, caption))
        return;
    const QString target = withSlash(parentPath) + name;
    if (native::pathExists(target)) {
        messages_->warn(this, QStringLiteral("\"%1\" already exists.").arg(name), caption);
        return;
    }
    if (const int err = native::renameNoReplace(clean, target)) {
        messages_->show(this, QStringLiteral("The folder could not be renamed: %1.").arg(qt_error_string(err)), caption,
                        MsgIcon::Critical);
        return;
    }
    reread(parentPath);
    const QString old = withSlash(clean);
    if (current_.startsWith(old))
        setPath(target + current_.mid(old.size()));
    else
        showCurrent();
}

void LTDirTree::deleteFolder(const QString& folder)
{
    if (!messages_ || !desktop_)
        return;
    const QString caption = QStringLiteral("Delete");
    const QString clean = QDir::cleanPath(native::absolutePath(folder));
    // Both sides are cleaned first, so a trailing slash or a "." in the path cannot slip the root
    // or the home folder past this test.
    if (clean == QLatin1String("/") || clean == QDir::cleanPath(native::homePath()) || !native::isFolder(clean)) {
        messages_->warn(this, QStringLiteral("This folder cannot be deleted."), caption);
        return;
    }
    if (!messages_->askYesNo(
            this, QStringLiteral("Move the folder %1 and everything in it to the Trash?").arg(displayName(folder)),
            caption, MsgAnswer::No))
        return;
    QString error;
    if (!desktop_->moveToTrash(clean, &error)) {
        messages_->show(this, QStringLiteral("The folder could not be moved to the Trash: %1").arg(error), caption,
                        MsgIcon::Critical);
        return;
    }
    // The parent is worked out as in renameFolder(): for "/a" it is "/".
    const QString parentPath = clean.left(qMax<qsizetype>(clean.lastIndexOf(QLatin1Char('/')), 1));
    reread(parentPath);
    // True for the deleted folder and for those below it: with "/a/b" gone, "/a/b/" and "/a/b/c/"
    // move to the parent "/a", while "/a/bc/" stays current.
    if (current_.startsWith(withSlash(clean)))
        setPath(parentPath);
    else
        showCurrent();
}

// Leaves current_ alone even if the view's selection moved, so callers follow it with
// showCurrent() or setPath() to set the selection again.
void LTDirTree::reread(const QString& folder)
{
    // A folder that goes away may take the view's current item with it; the
    // item the view moves to is not a folder the user chose.
    settingIndex_ = true;
    if (folder.isEmpty())
        model_->refresh();
    else
        model_->refresh(folder);
    settingIndex_ = false;
}

} // namespace mf
