#pragma once

#include <QPointer>

namespace mf {

class frmMain;
class SettingsStore;
class frmDisplay;
class Picture;

// Opens the full-size viewer from the main window.
class ViewerCommands {
public:
    ViewerCommands(frmMain& main, SettingsStore& settings);
    ~ViewerCommands();

    // View button and a double-click on the preview: decodes the current file afresh.
    void View();
    // "Show In Seperate Window": shows the preview's picture.
    void Show();

    // The open viewer, or null.
    frmDisplay* viewer() const;

private:
    void open(const Picture& picture);

    frmMain& main_;
    SettingsStore& settings_;
    QPointer<frmDisplay> viewer_;
};

} // namespace mf
