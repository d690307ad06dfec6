#pragma once

namespace mf {

class frmMain;

// Opens the full-size viewer from the main window.
class ViewerCommands {
public:
    explicit ViewerCommands(frmMain& main);
    ~ViewerCommands();

    // View button and a double-click on the preview: decodes the current file afresh.
    void View();
    // "Show In Seperate Window": shows the preview's picture.
    void Show();

private:
    frmMain& main_;
};

}  // namespace mf
