#pragma once

#include "core/BrowseMode.h"
#include "core/Category.h"

#include <QString>

namespace mf {

// The categories the window holds, the category list that shows them, the
// browse mode, and the folder tree a category opens in.
class CategoryHost {
public:
    virtual ~CategoryHost() = default;

    // Points the folder tree at a folder: 0, or the error number when the
    // folder cannot be shown.
    virtual int showFolder(const QString& folder) = 0;

    virtual BrowseMode browseMode() const = 0;
    virtual void setBrowseMode(BrowseMode mode) = 0;
    virtual const CategoryArray& categories() const = 0;
    // Replaces the categories; the category list keeps its rows until
    // showCategories fills it with the first `count` of them.
    virtual void setCategories(const CategoryArray& categories) = 0;
    virtual void showCategories(int count) = 0;
    // How many rows the category list shows.
    virtual int shownCategoryCount() const = 0;
};

} // namespace mf
