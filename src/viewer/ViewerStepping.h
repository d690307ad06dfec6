#pragma once

#include <cstdint>

namespace mf {

// Next and Back through the main window's hidden file list, by position, and
// the enabled state of the two stepping buttons. Stepping never wraps round.
class ViewerStepping {
public:
    // The position in the hidden list; -1 means no entry is current.
    std::int16_t CurrentIndex = -1;
    bool nextEnabled = true;
    bool backEnabled = true;

    // The load step: the hidden list's own selection (-1: none) greys Back.
    void load(int selectedIndex);
    // Starts at an entry of a list of count entries: each button is enabled
    // while there is an entry on its side.
    void startAt(int index, int count);

    // Next in a list of count entries: greys Next when stepping onto the last
    // entry, moves on and enables Back. Returns the position to load (which
    // may lie past the end: the load then fails and the picture stays).
    int next(int count);
    // Back: moves back and returns the position to load; at the first entry
    // greys Back instead and returns -1 (nothing to load). Enables Next.
    int back();
    // A key other than the closing ones: a folder of exactly one file greys
    // both buttons.
    void otherKey(int count);
};

} // namespace mf
