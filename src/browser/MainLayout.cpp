/*
 * Computes the main window's pane rectangles in place in one MainGeometry. The numbered steps
 * depend on their order, as later ones read edges set by earlier ones, and a refused size leaves
 * the old value for them to read. If the tree takes another height than asked, the steps run again
 * from the corrected handle. The two clamp functions stand apart and only limit a dragged handle.
 */
#include "MainLayout.h"

#include "core/Twips.h"

namespace mf {

namespace {

// A width or height a control accepts.
bool accepts(double v)
{
    // Zero is accepted; a NaN fails the comparison and is refused like a negative size.
    return v >= 0;
}

void setWidth(TwipsRect& r, double w)
{
    if (accepts(w))
        r.width = w;
}

void setHeight(TwipsRect& r, double h)
{
    if (accepts(h))
        r.height = h;
}

void sizeControls(MainGeometry& g, std::int16_t x, std::int16_t y, const TreeHeightFn& treeTakes, int depth)
{
    const double W = g.clientWidth;
    const double H = g.clientHeight;
    g.imgSplitter.left = x;                                           // 1
    g.imgSplitterH.top = y;                                           // 2
    setHeight(g.imgSplitter, g.imgSplitterH.top - g.imgSplitter.top); // 3
    setWidth(g.imgSplitterH, W);                                      // 4
    setWidth(g.tree, g.imgSplitter.left - g.tree.left);               // 5
    g.lblTitle.left = g.imgSplitter.left + g.imgSplitter.width;       // 6
    setWidth(g.lblTitle, W - g.lblTitle.left - 30);
    g.lvFiles.left = g.imgSplitter.left + g.imgSplitter.width; // 7
    setWidth(g.lvFiles, g.lblTitle.width);
    const double requested = g.imgSplitterH.top - g.tree.top; // 8
    if (accepts(requested))
        g.tree.height = treeTakes ? treeTakes(requested) : requested;
    // 9: a tree that takes only whole rows pulls the horizontal handle up to
    // its real bottom. The nested run asks for exactly that height, so it does
    // not snap again; the depth bound guards against a tree that never settles.
    if (accepts(requested) && float(g.tree.height) != float(requested) && depth < 2) {
        // With the tree's top at 495 and the handle at 5220, 4725 is requested. If the tree takes
        // 4500, the handle moves up 225 to 4995, and the nested run requests 4500. That run is
        // needed because step 3 used the old handle position; steps 10 to 14 below then merely
        // repeat its results.
        const double d = requested - g.tree.height;
        g.imgSplitterH.top -= d;
        const auto nx = toInt16(g.imgSplitter.left);
        const auto ny = toInt16(g.imgSplitterH.top);
        if (nx && ny)
            sizeControls(g, *nx, *ny, treeTakes, depth + 1);
    }
    setWidth(g.lvCategories, g.tree.width); // 10
    setHeight(g.lvCategories, g.imgSplitterH.top - g.lvCategories.top);
    // Puts the bottom of the file list 10 twips below the bottom of the tree, whatever their tops
    // are.
    setHeight(g.lvFiles, g.tree.top - g.lvFiles.top + g.tree.height + 10); // 11
    g.imgImage.top = g.imgSplitterH.top + g.imgSplitterH.height;           // 12
    setHeight(g.imgImage, H - g.imgImage.top - g.statusBarHeight - 50);    // 13
    setWidth(g.imgImage, W - 2 * g.imgImage.left);                         // 14
}

} // namespace

void SizeControls(MainGeometry& g, std::int16_t x, std::int16_t y, const TreeHeightFn& treeTakes)
{
    sizeControls(g, x, y, treeTakes, 0);
}

// The limit here is the outer width, but the client height for the horizontal bar. At a width of
// 6315, 6000 becomes 5815.
double clampVerticalSplitter(double p, double outerWidth)
{
    if (p < kSplitterMargin)
        return kSplitterMargin;
    if (p > outerWidth - kSplitterMargin)
        return outerWidth - kSplitterMargin;
    return p;
}

double clampHorizontalSplitter(double p, double clientHeight)
{
    if (p < kSplitterMargin)
        return kSplitterMargin;
    if (p > clientHeight - kSplitterMargin)
        return clientHeight - kSplitterMargin;
    return p;
}

} // namespace mf
