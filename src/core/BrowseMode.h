#pragma once

namespace mf {

// What the left pane shows: the folder tree or the category list.
enum class BrowseMode { System, Categories };

// Options > "Browse System" and "Browse Categories" each switch to the other
// mode, whichever of the two was chosen.
constexpr BrowseMode otherMode(BrowseMode mode)
{
    return mode == BrowseMode::System ? BrowseMode::Categories : BrowseMode::System;
}

} // namespace mf
