#pragma once

#include "ViewerLayout.h"

namespace mf {

// The viewer's sizing, fitting, centring and panning rules over a ViewerLayout.
// Assigning the window's width or height runs the resize rules at once, inside
// the assignment, as the window itself would; the window applies the final
// layout afterwards.
class ViewerGeometry {
public:
    ViewerGeometry() = default;
    explicit ViewerGeometry(const ViewerLayout& layout) : s_(layout) {}

    ViewerLayout& layout() { return s_; }
    const ViewerLayout& layout() const { return s_; }

    // The picture overflows the window: SW < PW or SH - 420 < PH.
    bool overflows() const;
    // (H - SH) + PH + 420 > screen height.
    bool tooTall() const;
    // Too tall, or (W - SW) + PW > screen width.
    bool tooBig() const;

    // Puts a new picture (natural size in twips) into the picture control. A
    // stretched control keeps its size, as the control does.
    void setPicture(float naturalWidth, float naturalHeight);
    // A new picture for the viewer: shown at its natural size, laid out, and
    // fitted at once when Auto Fit calls for it.
    void showNewPicture(float naturalWidth, float naturalHeight);

    // Lays the window out around the picture.
    void Picture2Change();
    // The resize rules, run on every change of size or state.
    void Form_Resize();

    // Window assignments; a change of size runs the resize rules at once.
    void setWidth(float width);
    void setHeight(float height);
    void setMinimized(bool minimized);
    // The picture's natural size again (stretch mode off).
    void setStretch(bool on);

    // Zoomed to this size (twips): the window's rules size it around that
    // extent from now on, and Auto Fit no longer fits it.
    void setZoomedSize(float width, float height);
    // Back to the picture's own size and the rules of fit.
    void leaveZoom();

    void toggleAutoFit();
    void toggleAutoCenter();

    // Mouse on the picture, in the picture's own coordinates (twips). A press
    // with another button than the left one asks for the pop-up menu: true.
    bool mouseDown(bool leftButton);
    void mouseMove(float x, float y);
    void mouseUp();

    // How many times the resize rules ran (for inspection).
    int resizeRuns() const { return resizeRuns_; }

private:
    void FitPicture();
    void centre();
    void naturalPointer(bool closedHand);

    ViewerLayout s_;
    int depth_ = 0;
    int resizeRuns_ = 0;
};

} // namespace mf
