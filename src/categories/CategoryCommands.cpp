#include "CategoryCommands.h"

#include "browser/BrowserContext.h"
#include "categories/frmEditCategories.h"
#include "core/Errors.h"
#include "ui/Messages.h"

namespace mf {

CategoryCommands::CategoryCommands(BrowserContext& context) : context_(context) {}
CategoryCommands::~CategoryCommands() = default;

// A checkable menu item has already flipped its own mark when its handler
// runs; the mode in force before the click is the hub's, not the mark's.
void CategoryCommands::BrowseCat()
{
    context_.setBrowseMode(otherMode(context_.browseMode()));
}

void CategoryCommands::BrowseSys()
{
    context_.setBrowseMode(otherMode(context_.browseMode()));
}

void CategoryCommands::CategoryClick(int row)
{
    // An entry with no category behind it is passed over without a word.
    const CategoryArray& categories = context_.categories();
    if (row < 0 || row >= categories.size())
        return;
    const int result = context_.showFolder(categories[row].Directory);
    if (result == kPathNotFound)
        context_.showMessage(QStringLiteral("Invalid Directory, Check This Category's Path"), QStringLiteral("Error:"),
                             MsgIcon::Exclamation);
}

void CategoryCommands::EditCategories()
{
    frmEditCategories editor(context_);
    editor.exec();
}

} // namespace mf
