#pragma once

#include <QString>

class QLineEdit;

namespace mf {

class BrowserContext;
class NameEditDelegate;

// The main window's file and folder commands.
class FileCommands {
public:
    explicit FileCommands(BrowserContext& context);
    ~FileCommands();

    // Deletes the selected rows' files: to the Trash when DeleteMethod is
    // exactly "Recycle", otherwise for good.
    void Delete();
    // Copy or move the current row's file to a folder picked in frmBrowse.
    void CopyTo();
    void MoveTo();
    // The current row's picture to the clipboard; Cut then removes the file
    // as Delete does (to the Trash, or for good).
    void CutToClipboard();
    void CopyToClipboard();
    // The folder pop-up's commands on the tree's current folder.
    void CreateDir();
    void RenameDir();
    void DeleteDir();

    // The file list's in-place rename. EditOldName is the current row's text
    // when the edit began; AfterLabelEdit sets cancel to keep the row's old text.
    void BeforeLabelEdit(bool& cancel);
    void AfterLabelEdit(bool& cancel, const QString& newString);
    QString EditOldName;

private:
    enum class EditorKey { Delete, Cut, Copy };
    // While a name is being edited the delete and clipboard commands act on the
    // edited text. True when the editor took the key.
    bool forwardToEditor(EditorKey key);
    QLineEdit* openEditor() const;
    void copyOrMove(bool move);
    void pictureToClipboard(bool cut);
    void showError(const QString& text, int number);

    BrowserContext& context_;
    NameEditDelegate* nameEditor_ = nullptr;
};

} // namespace mf
