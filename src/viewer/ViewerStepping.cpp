/*
 * load or startAt sets a 16-bit list position; next and back then move it, return the position to
 * load and update the two button flags, which the caller copies to its buttons.
 */
#include "ViewerStepping.h"

#include <algorithm>
#include <limits>

namespace mf {

namespace {

constexpr int kMax = std::numeric_limits<std::int16_t>::max();
constexpr int kMin = std::numeric_limits<std::int16_t>::min();

} // namespace

void ViewerStepping::load(int selectedIndex)
{
    CurrentIndex = static_cast<std::int16_t>(std::clamp(selectedIndex, -1, kMax));
    if (CurrentIndex == -1)
        backEnabled = false;
}

void ViewerStepping::startAt(int index, int count)
{
    CurrentIndex = static_cast<std::int16_t>(std::clamp(index, -1, kMax));
    backEnabled = CurrentIndex > 0;
    nextEnabled = CurrentIndex + 1 < count;
}

int ViewerStepping::next(int count)
{
    // Tested before the move: with 5 entries and position 3, 5 == 3 + 2, so Next greys as position
    // 4 is reached.
    if (count == CurrentIndex + 2)
        nextEnabled = false;
    // Held at the 16-bit limit rather than wrapping round.
    if (CurrentIndex < kMax)
        ++CurrentIndex;
    backEnabled = true;
    return CurrentIndex;
}

int ViewerStepping::back()
{
    int toLoad = -1;
    // Stepping from 1 to 0 leaves Back enabled; a further call at 0 greys it and returns -1.
    if (CurrentIndex != 0) {
        if (CurrentIndex > kMin)
            --CurrentIndex;
        toLoad = CurrentIndex;
    } else {
        backEnabled = false;
    }
    nextEnabled = true;
    return toLoad;
}

void ViewerStepping::otherKey(int count)
{
    if (count == 1) {
        nextEnabled = false;
        backEnabled = false;
    }
}

} // namespace mf
