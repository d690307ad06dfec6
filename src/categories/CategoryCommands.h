#pragma once

namespace mf {

class frmMain;

// The two browse modes, choosing a category and the category editor.
class CategoryCommands {
public:
    explicit CategoryCommands(frmMain& main);
    ~CategoryCommands();

    void BrowseSys();
    void BrowseCat();
    void CategoryClick(int row);
    void EditCategories();

private:
    frmMain& main_;
};

}  // namespace mf
