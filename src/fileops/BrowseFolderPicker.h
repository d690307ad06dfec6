#pragma once

#include "ui/FolderPicker.h"

namespace mf {

class Desktop;
class frmBrowse;

// The program's folder picker: frmBrowse, shown modally.
class BrowseFolderPicker : public FolderPicker {
public:
    explicit BrowseFolderPicker(Desktop& desktop);

    QString pickFolder(QWidget* owner, const QString& caption) override;

protected:
    // Runs the picker until it closes.
    virtual void run(frmBrowse& picker);

private:
    Desktop& desktop_;
};

} // namespace mf
