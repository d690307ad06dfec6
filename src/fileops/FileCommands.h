#pragma once

#include <QString>

namespace mf {

class frmMain;

// The main window's file and folder commands.
class FileCommands {
public:
    explicit FileCommands(frmMain& main);
    ~FileCommands();

    void Delete();
    void CopyTo();
    void MoveTo();
    void CutToClipboard();
    void CopyToClipboard();
    // The folder pop-up's commands on the tree's current folder.
    void CreateDir();
    void RenameDir();
    void DeleteDir();

private:
    frmMain& main_;
};

}  // namespace mf
