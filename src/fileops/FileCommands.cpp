#include "FileCommands.h"

#include "ClipboardPicture.h"
#include "FileSystemOps.h"
#include "NameEditDelegate.h"
#include "Recycle.h"
#include "ui/FolderPicker.h"

#include "browser/LTDirTree.h"
#include "core/Errors.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "decoder/Decoder.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>

namespace mf {

FileCommands::FileCommands(frmMain& main, SettingsStore& settings, FolderPicker& picker)
    : main_(main), settings_(settings), picker_(picker)
{
    nameEditor_ = new NameEditDelegate(
        [this](int) {
            bool cancel = false;
            BeforeLabelEdit(cancel);
        },
        [this](int, const QString& text, bool& cancel) { AfterLabelEdit(cancel, text); },
        [this](int row, const QString& text) { main_.fileModel().setRowName(row, editedText(text, EditOldName)); },
        main_.lvFiles);
    main_.lvFiles->setItemDelegateForColumn(0, nameEditor_);
}

FileCommands::~FileCommands() = default;

void FileCommands::showError(const QString& text, int number)
{
    main_.messages().show(&main_, text, errorCaption(number), MsgIcon::Critical);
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
    EditOldName = main_.currentText();
}

void FileCommands::AfterLabelEdit(bool& cancel, const QString& newString)
{
    if (newString.isEmpty()) {
        main_.messages().warn(&main_, QStringLiteral("File Name Cannot Be Bank!"), QStringLiteral("Warning"));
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
        main_.messages().warn(&main_, unsafe + QStringLiteral(" The file keeps its name ") + oldShown + '.',
                              QStringLiteral("Warning"));
        cancel = true;
        return;
    }
    const Failure e = renameNoReplace(main_.CurrentDir + EditOldName, main_.CurrentDir + newName);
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
    if (main_.currentRow() < 0)
        return;
    if (settings_.deleteMethod() == DeleteMethod::Recycle) {
        SendToRecycleBin(QStringLiteral("List View"), nullptr, main_.CurrentDir, QString(), QString(), main_.lvFiles,
                         RecycleServices{main_.desktop(), main_.messages(), &main_});
        return;
    }
    QStringList failed;
    int number = 0;
    const FileListModel& model = main_.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!main_.isRowSelected(row))
            continue;
        const QString name = model.text(row);
        const Failure e = removeFile(main_.CurrentDir + name);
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
    if (main_.currentRow() < 0)
        return;
    const QString folder = main_.CurrentDir;
    const QString name = main_.currentText();
    const QString dest = picker_.pickFolder(&main_, move ? QStringLiteral("Move To...") : QStringLiteral("Copy To..."));
    if (dest.isEmpty())
        return;
    const QString shown = displayName(name);
    const QString destShown = displayName(dest);
    bool overwrite = false;
    if (FileExists(dest, name)) {
        if (!main_.messages().askYesNo(
                &main_, QStringLiteral("The File ") + shown + QStringLiteral(" Already Exists. Overwrite?"),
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
    const native::NativeInfo from = native::nativeInfo(source), to = native::nativeInfo(target);
    if (!to.isRegular || to.size != from.size) {
        showError(
            QStringLiteral("The copy of %1 in %2 is not complete, so the file was not moved.").arg(shown, destShown),
            kPathFileAccessError);
        return;
    }
    const Failure removed = removeFile(source);
    if (!removed.ok())
        showError(QStringLiteral("The file %1 was copied to %2 but could not be deleted from %3: %4.")
                      .arg(shown, destShown, displayName(folder), removed.description),
                  removed.number);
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
    main_.desktop().clearClipboard();
    const int row = main_.currentRow();
    if (row < 0)
        return;
    const QString path = main_.CurrentDir + main_.currentText();
    const DecodeResult decoded = Decode(path);
    if (isError(decoded)) {
        showError(errorOf(decoded).description, errorOf(decoded).number);
        return;
    }
    QMimeData* data = clipboardDataFor(pictureOf(decoded));
    if (!data) {
        showError(QStringLiteral("Invalid picture"), kInvalidPicture);
        return;
    }
    if (!main_.desktop().setClipboard(data)) {
        const Failure e = fileError(kClipboardError);
        showError(e.description, e.number);
        return;
    }
    if (!cut)
        return;
    const Failure removed = removeFile(path);
    if (!removed.ok()) {
        showError(removed.description, removed.number);
        return;
    }
    main_.fileModel().removeRowAt(row);
}

// ---- Folder commands ----------------------------------------------------------

void FileCommands::CreateDir()
{
    main_.dirTree->createFolder(main_.dirTree->path());
}

void FileCommands::RenameDir()
{
    main_.dirTree->renameFolder(main_.dirTree->path());
}

void FileCommands::DeleteDir()
{
    main_.dirTree->deleteFolder(main_.dirTree->path());
}

} // namespace mf
