#pragma once

#include <QString>

class QWidget;

namespace mf {

// Asks the user for a folder. The program shows its own picker (frmBrowse);
// tests pass a picker that answers for the user.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;

    // Shows a modal picker owned by `owner`, centred over the main window
    // above it, with the caption. Returns the chosen folder, or an empty text
    // when the picker was closed without OK.
    virtual QString pickFolder(QWidget* owner, const QString& caption) = 0;
};

} // namespace mf
