#include "FileCommands.h"

#include "browser/frmMain.h"

namespace mf {

FileCommands::FileCommands(frmMain& main) : main_(main) {}
FileCommands::~FileCommands() = default;

void FileCommands::Delete() {}
void FileCommands::CopyTo() {}
void FileCommands::MoveTo() {}
void FileCommands::CutToClipboard() {}
void FileCommands::CopyToClipboard() {}
void FileCommands::CreateDir() {}
void FileCommands::RenameDir() {}
void FileCommands::DeleteDir() {}

}  // namespace mf
