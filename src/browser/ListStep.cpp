/*
 * Works out one step over a row number: both functions start from staying put and move if a row is
 * there. In a one-row list, up() keeps row 0 and disables Up.
 */
#include "ListStep.h"

namespace mf {

ListStep ListStep::up(int current, int count)
{
    if (current < 0 || current >= count)
        return {};
    ListStep s{true, current, false, std::nullopt};
    if (current > 0) {
        s.row = current - 1;
        s.preview = true;
    }
    if (s.row == 0)
        s.upEnabled = false;
    return s;
}

ListStep ListStep::down(int current, int count)
{
    if (current < 0 || current >= count)
        return {};
    ListStep s{true, current, false, true};
    if (current < count - 1) {
        s.row = current + 1;
        s.preview = true;
    }
    return s;
}

} // namespace mf
