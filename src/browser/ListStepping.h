#pragma once

namespace mf {

// What the main window's Up and Down buttons do with the file list's current
// row: the row to make current and preview (or none), and the Up button's
// state afterwards. Stepping never wraps round.
class ListStepping {
public:
    struct Step {
        bool acts = false;     // there is a current row: its highlight goes
        int row = -1;          // the row to make current and preview; -1: none
        bool setsUp = false;   // whether the Up button's state changes
        bool upEnabled = true; // its state then
    };

    // Up from the current row (-1: none): to the row above; on the first row
    // only the highlight goes. Up greys once the first row is current.
    static Step up(int current);
    // Down from the current row in a list of count rows: to the row below; on
    // the last row only the highlight goes. Up is enabled either way.
    static Step down(int current, int count);
};

} // namespace mf
