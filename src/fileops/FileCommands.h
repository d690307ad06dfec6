#pragma once

#include "decoder/Decoder.h"

#include <QString>

namespace mf {

class WindowServices;
class FileSelection;

// The main window's file and folder commands.
class FileCommands {
public:
    FileCommands(WindowServices& services, FileSelection& selection, const Decoder& decoder);
    ~FileCommands();

    // Deletes the selected rows' files: to the Trash when DeleteMethod is
    // exactly "Recycle", otherwise for good. While a name is being edited,
    // Delete and the clipboard commands act on the edited text instead.
    void Delete();
    // Copy or move the current row's file to a folder picked in frmBrowse.
    void CopyTo();
    void MoveTo();
    // The current row's picture to the clipboard; Cut then removes the file
    // as Delete does (to the Trash, or for good).
    void CutToClipboard();
    void CopyToClipboard();
    // The file list's in-place rename. EditOldName is the current row's text
    // when the edit began; AfterLabelEdit sets cancel to keep the row's old
    // text, and the row shows nameAfterEdit of what was typed otherwise.
    void BeforeLabelEdit(bool& cancel);
    void AfterLabelEdit(bool& cancel, const QString& newString);
    QString nameAfterEdit(const QString& typed) const;
    QString EditOldName;

private:
    void copyOrMove(bool move);
    void pictureToClipboard(bool cut);
    void showError(const QString& text, int number);

    WindowServices& services_;
    FileSelection& selection_;
    Decoder decoder_;
};

} // namespace mf
