#include "CategoryCommands.h"

#include "categories/frmEditCategories.h"
#include "core/Errors.h"
#include "hub/CategoryHost.h"
#include "hub/WindowServices.h"
#include "ui/Messages.h"

namespace mf {

CategoryCommands::CategoryCommands(WindowServices& services, CategoryHost& host) : services_(services), host_(host) {}
CategoryCommands::~CategoryCommands() = default;

// A checkable menu item has already flipped its own mark when its handler
// runs; the mode in force before the click is the hub's, not the mark's.
void CategoryCommands::BrowseCat()
{
    host_.setBrowseMode(otherMode(host_.browseMode()));
}

void CategoryCommands::BrowseSys()
{
    host_.setBrowseMode(otherMode(host_.browseMode()));
}

void CategoryCommands::CategoryClick(int row)
{
    // An entry with no category behind it is passed over without a word.
    const CategoryArray& categories = host_.categories();
    if (row < 0 || row >= categories.size())
        return;
    const int result = host_.showFolder(categories[row].Directory);
    if (result == kPathNotFound)
        services_.showMessage(QStringLiteral("Invalid Directory, Check This Category's Path"), QStringLiteral("Error:"),
                              MsgIcon::Exclamation);
}

void CategoryCommands::EditCategories()
{
    frmEditCategories editor(services_, host_);
    editor.exec();
}

} // namespace mf
