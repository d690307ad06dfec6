#pragma once

namespace mf {

class WindowServices;
class CategoryHost;

// The two browse modes, choosing a category and the category editor.
class CategoryCommands {
public:
    CategoryCommands(WindowServices& services, CategoryHost& host);
    ~CategoryCommands();

    // Options > "Browse System" / "Browse Categories": each toggles between the
    // folder tree and the category list.
    void BrowseSys();
    void BrowseCat();
    // A click on entry `row` (from 0) of the category list: points the hidden
    // folder tree at the category's folder, whose change lists it.
    void CategoryClick(int row);
    // Tools > "Add/Edit Categories".
    void EditCategories();

private:
    WindowServices& services_;
    CategoryHost& host_;
};

} // namespace mf
