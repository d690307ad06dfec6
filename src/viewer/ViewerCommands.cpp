#include "ViewerCommands.h"

#include "browser/frmMain.h"

namespace mf {

ViewerCommands::ViewerCommands(frmMain& main) : main_(main) {}
ViewerCommands::~ViewerCommands() = default;

void ViewerCommands::View() {}
void ViewerCommands::Show() {}

}  // namespace mf
