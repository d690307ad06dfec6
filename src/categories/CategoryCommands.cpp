#include "CategoryCommands.h"

#include "browser/frmMain.h"

namespace mf {

CategoryCommands::CategoryCommands(frmMain& main) : main_(main) {}
CategoryCommands::~CategoryCommands() = default;

void CategoryCommands::BrowseSys() {}
void CategoryCommands::BrowseCat() {}
void CategoryCommands::CategoryClick(int) {}
void CategoryCommands::EditCategories() {}

}  // namespace mf
