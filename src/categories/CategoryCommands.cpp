#include "CategoryCommands.h"

#include "browser/LTDirTree.h"
#include "categories/frmEditCategories.h"
#include "core/Errors.h"
#include "mainwindow/frmMain.h"
#include "ui/Messages.h"

#include <QAction>
#include <QListWidget>

namespace mf {

CategoryCommands::CategoryCommands(frmMain& main) : main_(main) {}
CategoryCommands::~CategoryCommands() = default;

// The mode is what the check marks and the two lists show. A checkable menu
// item has already flipped its own mark when its handler runs, so the mode in
// force before the click is read from the category list's visibility, which
// always agrees with the marks as they were.
void CategoryCommands::setMode(bool categories)
{
    main_.mnuMode_BrowseCat->setChecked(categories);
    main_.mnuMode_BrowseSys->setChecked(!categories);
    main_.dirTree->setVisible(!categories);
    main_.lvCategories->setVisible(categories);
}

void CategoryCommands::BrowseCat()
{
    const bool c = !main_.lvCategories->isHidden();
    setMode(!c);
}

void CategoryCommands::BrowseSys()
{
    const bool s = main_.lvCategories->isHidden();
    setMode(s);
}

void CategoryCommands::CategoryClick(int row)
{
    // An entry with no category behind it is passed over without a word.
    if (row < 0 || row >= main_.Categories.size())
        return;
    const int result = main_.dirTree->setPath(main_.Categories[row].Directory);
    if (result == kPathNotFound)
        main_.messages().show(&main_, QStringLiteral("Invalid Directory, Check This Category's Path"),
                              QStringLiteral("Error:"), MsgIcon::Exclamation);
}

void CategoryCommands::EditCategories()
{
    frmEditCategories editor(main_);
    editor.exec();
}

} // namespace mf
