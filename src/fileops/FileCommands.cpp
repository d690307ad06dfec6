#include "FileCommands.h"

#include "ClipboardPicture.h"
#include "FileSystemOps.h"
#include "NameEditDelegate.h"
#include "Recycle.h"
#include "ui/FolderPicker.h"

#include "browser/BrowserContext.h"
#include "browser/FileListModel.h"
#include "core/Errors.h"
#include "core/FileUri.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "decoder/Decoder.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMimeData>

namespace mf {

FileCommands::FileCommands(BrowserContext& context) : context_(context)
{
    nameEditor_ = new NameEditDelegate(
        [this](int) {
            bool cancel = false;
            BeforeLabelEdit(cancel);
        },
        [this](int, const QString& text, bool& cancel) { AfterLabelEdit(cancel, text); },
        [this](int row, const QString& text) { context_.fileModel().setRowName(row, editedText(text, EditOldName)); },
        &context_.fileView());
    context_.fileView().setItemDelegateForColumn(0, nameEditor_);
}

FileCommands::~FileCommands() = default;

void FileCommands::showError(const QString& text, int number)
{
    context_.messages().show(context_.dialogParent(), text, errorCaption(number), MsgIcon::Critical);
}

// ---- Editing a name -----------------------------------------------------------

QLineEdit* FileCommands::openEditor() const
{
    return qobject_cast<QLineEdit*>(nameEditor_->openEditor());
}

bool FileCommands::forwardToEditor(EditorKey key)
{
    QLineEdit* editor = openEditor();
    if (!editor)
        return false;
    switch (key) {
    case EditorKey::Delete:
        editor->del();
        break;
    case EditorKey::Cut:
        editor->cut();
        break;
    case EditorKey::Copy:
        editor->copy();
        break;
    }
    return true;
}

void FileCommands::BeforeLabelEdit(bool&)
{
    EditOldName = context_.currentText();
}

void FileCommands::AfterLabelEdit(bool& cancel, const QString& newString)
{
    if (newString.isEmpty()) {
        context_.messages().warn(context_.dialogParent(), QStringLiteral("File Name Cannot Be Bank!"),
                                 QStringLiteral("Warning"));
        cancel = true;
        return;
    }
    // The editor showed the old name as text; left as it was, it keeps the
    // name's own bytes, and a new name is the UTF-8 of what was typed.
    const QString newName = editedText(newString, EditOldName);
    if (newName == EditOldName)
        return;
    const QString oldShown = displayName(EditOldName);
    const QString unsafe = unsafeNameReason(newName);
    if (!unsafe.isEmpty()) {
        context_.messages().warn(context_.dialogParent(),
                                 unsafe + QStringLiteral(" The file keeps its name ") + oldShown + '.',
                                 QStringLiteral("Warning"));
        cancel = true;
        return;
    }
    const Failure e = renameNoReplace(context_.currentFolder() + EditOldName, context_.currentFolder() + newName);
    if (!e.ok()) {
        showError(QStringLiteral("The file %1 could not be renamed to %2: %3.").arg(oldShown, newString, e.description),
                  e.number);
        cancel = true;
    }
}

// ---- Delete -------------------------------------------------------------------

void FileCommands::Delete()
{
    if (forwardToEditor(EditorKey::Delete))
        return;
    if (context_.currentRow() < 0)
        return;
    if (context_.settings().deleteMethod() == DeleteMethod::Recycle) {
        SendToRecycleBin(QStringLiteral("List View"), nullptr, context_.currentFolder(), QString(), QString(),
                         &context_.fileView(),
                         RecycleServices{context_.desktop(), context_.messages(), context_.dialogParent()});
        return;
    }
    QStringList failed;
    int number = 0;
    const FileListModel& model = context_.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!context_.isRowSelected(row))
            continue;
        const QString name = model.text(row);
        const Failure e = removeFile(context_.currentFolder() + name);
        if (!e.ok()) {
            failed << displayName(name) + QStringLiteral(" (") + e.description + ')';
            if (!number)
                number = e.number;
        }
    }
    if (failed.isEmpty())
        return;
    showError(failed.size() == 1 ? QStringLiteral("The file %1 could not be deleted.").arg(failed.first())
                                 : QStringLiteral("These files could not be deleted:\n") + failed.join('\n'),
              number);
}

// ---- Move and copy ------------------------------------------------------------

void FileCommands::CopyTo()
{
    copyOrMove(false);
}

void FileCommands::MoveTo()
{
    copyOrMove(true);
}

void FileCommands::copyOrMove(bool move)
{
    if (context_.currentRow() < 0)
        return;
    const QString folder = context_.currentFolder();
    const QString name = context_.currentText();
    const QString dest = context_.folderPicker().pickFolder(
        context_.dialogParent(), move ? QStringLiteral("Move To...") : QStringLiteral("Copy To..."));
    if (dest.isEmpty())
        return;
    const QString shown = displayName(name);
    const QString destShown = displayName(dest);
    bool overwrite = false;
    if (FileExists(dest, name)) {
        if (!context_.messages().askYesNo(context_.dialogParent(),
                                          QStringLiteral("The File ") + shown +
                                              QStringLiteral(" Already Exists. Overwrite?"),
                                          QStringLiteral("Warning"), MsgAnswer::Yes))
            return;
        overwrite = true;
    }
    const QString source = folder + name;
    const QString target = dest + name;
    const Failure copied = copyFileSafely(source, target, overwrite);
    if (!copied.ok()) {
        showError(
            QStringLiteral("The file %1 could not be %2 to %3: %4.")
                .arg(shown, move ? QStringLiteral("moved") : QStringLiteral("copied"), destShown, copied.description),
            copied.number);
        return;
    }
    if (!move)
        return;
    // The source goes only when its whole content is at the destination.
    const SourceRemoval removed = removeMovedSource(source, target);
    if (!removed.complete) {
        showError(
            QStringLiteral("The copy of %1 in %2 is not complete, so the file was not moved.").arg(shown, destShown),
            removed.error.number);
        return;
    }
    if (!removed.error.ok())
        showError(QStringLiteral("The file %1 was copied to %2 but could not be deleted from %3: %4.")
                      .arg(shown, destShown, displayName(folder), removed.error.description),
                  removed.error.number);
}

// ---- Clipboard ----------------------------------------------------------------

void FileCommands::CutToClipboard()
{
    if (forwardToEditor(EditorKey::Cut))
        return;
    pictureToClipboard(true);
}

void FileCommands::CopyToClipboard()
{
    if (forwardToEditor(EditorKey::Copy))
        return;
    pictureToClipboard(false);
}

void FileCommands::pictureToClipboard(bool cut)
{
    context_.desktop().clearClipboard();
    const int row = context_.currentRow();
    if (row < 0)
        return;
    const QString path = context_.currentFolder() + context_.currentText();
    const DecodeResult decoded = Decode(path);
    if (isError(decoded)) {
        showError(errorOf(decoded).description, errorOf(decoded).number);
        return;
    }
    const Picture& picture = pictureOf(decoded);
    QMimeData* data = clipboardDataFor(picture);
    if (!data) {
        showError(QStringLiteral("Invalid picture"), kInvalidPicture);
        return;
    }
    // A copy also offers the file itself, for file managers to paste. A cut
    // puts the picture there first, so that a clipboard that cannot take it
    // leaves the file alone.
    if (!cut)
        addFileReferences(*data, {path});
    if (!context_.desktop().setClipboard(data)) {
        const Failure e = fileError(kClipboardError);
        showError(e.description, e.number);
        return;
    }
    if (!cut)
        return;
    // A cut removes the file the way Delete does. From the Trash it is still
    // offered, as cut, so a file manager's Paste moves the file itself there.
    if (context_.settings().deleteMethod() == DeleteMethod::Recycle) {
        QString why, trashedAs;
        if (!context_.desktop().moveToTrash(path, &why, &trashedAs)) {
            showError(QStringLiteral("The file %1 could not be moved to the Trash (%2).")
                          .arg(displayName(context_.currentText()), why),
                      kPathFileAccessError);
            return;
        }
        if (!trashedAs.isEmpty()) {
            if (QMimeData* moved = clipboardDataFor(picture)) {
                addFileReferences(*moved, {trashedAs}, FileOffer::Cut);
                context_.desktop().setClipboard(moved);
            }
        }
    } else {
        const Failure removed = removeFile(path);
        if (!removed.ok()) {
            showError(removed.description, removed.number);
            return;
        }
    }
    context_.fileModel().removeRowAt(row);
}

// ---- Folder commands ----------------------------------------------------------

void FileCommands::CreateDir()
{
    context_.createFolder();
}

void FileCommands::RenameDir()
{
    context_.renameFolder();
}

void FileCommands::DeleteDir()
{
    context_.deleteFolder();
}

} // namespace mf
