#pragma once

#include <cstdint>
#include <functional>

namespace mf {

// A control's place and size in twips.
struct TwipsRect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const TwipsRect&) const = default;
};

// The panes of the main window that the layout moves, in twips, client
// coordinates. Starts in the designed places.
struct MainGeometry {
    double clientWidth = 6195;
    double clientHeight = 7095;
    double statusBarHeight = 285;

    TwipsRect imgSplitter{2565, 450, 60, 4695};
    TwipsRect imgSplitterH{45, 5220, 6135, 60};
    TwipsRect tree{45, 495, 2490, 4695};
    TwipsRect lvCategories{0, 450, 2535, 4740};
    TwipsRect lblTitle{2610, 450, 3570, 285};
    TwipsRect lvFiles{2610, 765, 3570, 4290};
    TwipsRect imgImage{45, 5265, 6135, 1500};
};

// The smallest outer size of the main window, and the designed drag-bar places.
inline constexpr double kMinOuterWidth = 6315;
inline constexpr double kMinOuterHeight = 5785;
inline constexpr double kDesignSplitter = 2520;
inline constexpr double kDesignSplitterH = 5175;
inline constexpr double kSplitterMargin = 500;

// The height the tree takes when asked for one (a tree that snaps to whole rows
// takes less). The identity when omitted.
using TreeHeightFn = std::function<double(double requested)>;

// Lays the panes out for a vertical splitter at x and a horizontal one at y. A
// step whose result a control would refuse (a negative width or height) is
// skipped and the next step runs.
void SizeControls(MainGeometry& g, std::int16_t x, std::int16_t y, const TreeHeightFn& treeTakes = {});

// Where a splitter drag bar goes for a pointer at p (handle position + pointer
// offset): kept 500 twips inside the bounds.
double clampVerticalSplitter(double p, double outerWidth);
double clampHorizontalSplitter(double p, double clientHeight);

} // namespace mf
