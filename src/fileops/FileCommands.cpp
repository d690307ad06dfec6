/*
 * Carries out rename, delete, copy, move and clipboard commands on the current or selected rows,
 * and reports failures in message boxes. Delete, cut and copy first offer their key to an open
 * name editor and stop when it takes it. A rename spans two calls: BeforeLabelEdit stores the old
 * name in EditOldName, and AfterLabelEdit and nameAfterEdit work against it, so it has to run
 * first. Messages show names through displayName, while paths are built from the names as the
 * selection gives them.
 */
#include "FileCommands.h"

#include "ClipboardPicture.h"
#include "Recycle.h"

#include "core/Errors.h"
#include "core/FileSystemOps.h"
#include "core/FileUri.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "decoder/Decoder.h"
#include "hub/FileSelection.h"
#include "hub/WindowServices.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QMimeData>

namespace mf {

FileCommands::FileCommands(WindowServices& services, FileSelection& selection, const Decoder& decoder)
    : services_(services), selection_(selection), decoder_(decoder)
{
}

FileCommands::~FileCommands() = default;

void FileCommands::showError(const QString& text, int number)
{
    services_.showMessage(text, errorCaption(number), MsgIcon::Critical);
}

// ---- Editing a name -----------------------------------------------------------

QString FileCommands::nameAfterEdit(const QString& typed) const
{
    return editedText(typed, EditOldName);
}

// The flag has no name here because the start of an edit is not refused; only AfterLabelEdit sets
// cancel.
void FileCommands::BeforeLabelEdit(bool&)
{
    EditOldName = selection_.currentText();
}

void FileCommands::AfterLabelEdit(bool& cancel, const QString& newString)
{
    if (newString.isEmpty()) {
        services_.warn(QStringLiteral("File Name Cannot Be Bank!"), QStringLiteral("Warning"));
        cancel = true;
        return;
    }
    // The editor showed the old name as text; left as it was, it keeps the
    // name's own bytes, and a new name is the UTF-8 of what was typed.
    const QString newName = editedText(newString, EditOldName);
    // An unchanged name ends here with cancel untouched, so no rename is attempted.
    if (newName == EditOldName)
        return;
    const QString oldShown = displayName(EditOldName);
    const QString unsafe = unsafeNameReason(newName);
    if (!unsafe.isEmpty()) {
        services_.warn(unsafe + QStringLiteral(" The file keeps its name ") + oldShown + '.',
                       QStringLiteral("Warning"));
        cancel = true;
        return;
    }
    // The folder and name are simply joined, so the folder text has to end in a separator.
    const Failure e = renameNoReplace(selection_.currentFolder() + EditOldName, selection_.currentFolder() + newName);
    if (!e.ok()) {
        // The arg() call with several arguments fills all markers in one pass, so a file name that
        // itself contains %2 is not taken for a marker.
        showError(QStringLiteral("The file %1 could not be renamed to %2: %3.").arg(oldShown, newString, e.description),
                  e.number);
        cancel = true;
    }
}

// ---- Delete -------------------------------------------------------------------

void FileCommands::Delete()
{
    if (selection_.sendKeyToNameEditor(NameEditKey::Delete))
        return;
    if (selection_.currentRow() < 0)
        return;
    // Folder and names are copied before the first file goes, so the loops do not depend on a
    // selection that may change meanwhile.
    const QString folder = selection_.currentFolder();
    const QStringList names = selection_.selectedNames();
    if (services_.settings().deleteMethod() == DeleteMethod::Recycle) {
        QStringList paths;
        for (const QString& name : names)
            paths << folder + name;
        if (paths.isEmpty())
            return;
        // All paths go in one request, and the returned text already names the files that stayed
        // behind. An empty text means that all were moved.
        const QString failed = moveFilesToTrash(paths, services_.desktop());
        if (!failed.isEmpty())
            services_.showMessage(failed, errorCaption(kPathFileAccessError), MsgIcon::Critical);
        return;
    }
    QStringList failed;
    // Zero means no failure yet. The loop goes on after a failure and keeps the first number: if
    // the second file fails with 70 and the third with 75, both are listed and the caption is made
    // from 70.
    int number = 0;
    for (const QString& name : names) {
        const Failure e = removeFile(folder + name);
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

// Move is a copy followed by removal of the source, so both commands share the checks, the
// question and the copy. Only the current row is handled, even when more rows are selected.
void FileCommands::copyOrMove(bool move)
{
    if (selection_.currentRow() < 0)
        return;
    const QString folder = selection_.currentFolder();
    const QString name = selection_.currentText();
    const QString dest = services_.pickFolder(move ? QStringLiteral("Move To...") : QStringLiteral("Copy To..."));
    // No folder was chosen, so the command ends without a message.
    if (dest.isEmpty())
        return;
    const QString shown = displayName(name);
    const QString destShown = displayName(dest);
    bool overwrite = false;
    if (FileExists(dest, name)) {
        if (!services_.askYesNo(QStringLiteral("The File ") + shown + QStringLiteral(" Already Exists. Overwrite?"),
                                QStringLiteral("Warning"), MsgAnswer::Yes))
            return;
        // Set only after a Yes. A target that first appears after the FileExists check therefore
        // reaches copyFileSafely with overwrite still false.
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
    // Here the copy is complete but the source could not be deleted, so the file now exists in
    // both folders and the message names both.
    if (!removed.error.ok())
        showError(QStringLiteral("The file %1 was copied to %2 but could not be deleted from %3: %4.")
                      .arg(shown, destShown, displayName(folder), removed.error.description),
                  removed.error.number);
}

// ---- Clipboard ----------------------------------------------------------------

void FileCommands::CutToClipboard()
{
    if (selection_.sendKeyToNameEditor(NameEditKey::Cut))
        return;
    pictureToClipboard(true);
}

void FileCommands::CopyToClipboard()
{
    if (selection_.sendKeyToNameEditor(NameEditKey::Copy))
        return;
    pictureToClipboard(false);
}

// The picture is decoded again from the file. The steps run from least to most destructive:
// decode, fill the clipboard, remove the file, remove the row. Each failure before the file is
// gone returns and leaves the row in the list.
void FileCommands::pictureToClipboard(bool cut)
{
    // Cleared before anything can fail, so after an early return the clipboard does not still
    // offer an older picture as if it were this one.
    services_.desktop().clearClipboard();
    const int row = selection_.currentRow();
    if (row < 0)
        return;
    const QString path = selection_.currentFolder() + selection_.currentText();
    const DecodeResult decoded = decoder_.decode(path);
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
    if (!services_.desktop().setClipboard(data)) {
        const Failure e = fileError(kClipboardError);
        showError(e.description, e.number);
        return;
    }
    if (!cut)
        return;
    // A cut removes the file the way Delete does. From the Trash it is still
    // offered, as cut, so a file manager's Paste moves the file itself there.
    if (services_.settings().deleteMethod() == DeleteMethod::Recycle) {
        QString why, trashedAs;
        if (!services_.desktop().moveToTrash(path, &why, &trashedAs)) {
            showError(QStringLiteral("The file %1 could not be moved to the Trash (%2).")
                          .arg(displayName(selection_.currentText()), why),
                      kPathFileAccessError);
            return;
        }
        // The move can succeed without giving the new path. The clipboard then keeps just the
        // picture data set above.
        if (!trashedAs.isEmpty()) {
            // The first data object was already handed to setClipboard, so a second one is built.
            // The decoded picture is still in memory although its file has moved.
            if (QMimeData* moved = clipboardDataFor(picture)) {
                addFileReferences(*moved, {trashedAs}, FileOffer::Cut);
                services_.desktop().setClipboard(moved);
            }
        }
    } else {
        const Failure removed = removeFile(path);
        if (!removed.ok()) {
            showError(removed.description, removed.number);
            return;
        }
    }
    // Reached only when the file has left its folder, by way of the Trash or for good.
    selection_.removeRow(row);
}

} // namespace mf
