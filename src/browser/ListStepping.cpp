/*
 * Works out one step from a row number alone. A row left at -1 means no move, so up() tests where
 * the step ends: from 1 it reaches 0 and greys Up.
 */
#include "ListStepping.h"

namespace mf {

ListStepping::Step ListStepping::up(int current)
{
    Step s;
    if (current < 0)
        return s;
    s.acts = true;
    if (current != 0)
        s.row = current - 1;
    if ((s.row < 0 ? current : s.row) == 0) {
        s.setsUp = true;
        s.upEnabled = false;
    }
    return s;
}

ListStepping::Step ListStepping::down(int current, int count)
{
    Step s;
    if (current < 0)
        return s;
    s.acts = true;
    if (current != count - 1)
        s.row = current + 1;
    s.setsUp = true;
    s.upEnabled = true;
    return s;
}

} // namespace mf
