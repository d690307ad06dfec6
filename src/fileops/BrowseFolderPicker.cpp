#include "fileops/BrowseFolderPicker.h"

#include "fileops/frmBrowse.h"

namespace mf {

BrowseFolderPicker::BrowseFolderPicker(Desktop& desktop) : desktop_(desktop) {}

QString BrowseFolderPicker::pickFolder(QWidget* owner, const QString& caption)
{
    // Centred over the main window, the outermost window above the owner.
    QWidget* main = owner ? owner->window() : nullptr;
    while (main && main->parentWidget())
        main = main->parentWidget()->window();
    frmBrowse picker(owner, main, desktop_);
    picker.setWindowTitle(caption);
    run(picker);
    return frmBrowse::ChosenDir;
}

void BrowseFolderPicker::run(frmBrowse& picker)
{
    picker.exec();
}

} // namespace mf
