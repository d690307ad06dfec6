#pragma once

#include <optional>

namespace mf {

// One press of the main window's Up or Down button over the file list, as
// plain values the window then applies: with no current item nothing happens;
// otherwise the highlight goes, the current item moves one row if it can (and
// the moved-to item is previewed), and Up is disabled on reaching the first
// row, enabled by every Down.
struct ListStep {
    bool acts = false;             // false: no current item, nothing changes
    int row = -1;                  // the current row afterwards
    bool preview = false;          // the current item moved: preview it
    std::optional<bool> upEnabled; // the Up button's new state, when it changes

    static ListStep up(int current, int count);
    static ListStep down(int current, int count);

    bool operator==(const ListStep&) const = default;
};

} // namespace mf
