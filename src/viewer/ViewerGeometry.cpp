#include "ViewerGeometry.h"

#include "core/Twips.h"

#include <algorithm>

namespace mf {

namespace {

// The window is never narrower than this (outer width).
constexpr float kMinWidth = 3495;
// Nested runs of the resize rules settle within a few levels; this only guards
// against a layout that would never settle.
constexpr int kMaxDepth = 32;

// Whole twips, halves to even. Sizes can exceed the 16-bit range (pictures over
// about 2184 pixels), so the value is kept wide rather than wrapped or clamped.
float wholeTwips(double value)
{
    return static_cast<float>(roundHalfEven(value));
}

} // namespace

bool ViewerGeometry::overflows() const
{
    return s_.innerWidth() < s_.pictureWidth || s_.innerHeight() - 420 < s_.pictureHeight;
}

bool ViewerGeometry::tooTall() const
{
    return s_.frameHeight + s_.pictureHeight + 420 > s_.screenHeight;
}

bool ViewerGeometry::tooBig() const
{
    return tooTall() || s_.frameWidth + s_.pictureWidth > s_.screenWidth;
}

void ViewerGeometry::setPicture(float naturalWidth, float naturalHeight)
{
    s_.naturalWidth = naturalWidth;
    s_.naturalHeight = naturalHeight;
    if (!s_.stretch) {
        s_.pictureWidth = naturalWidth;
        s_.pictureHeight = naturalHeight;
    }
}

void ViewerGeometry::showNewPicture(float naturalWidth, float naturalHeight)
{
    // A new picture never inherits the previous one's fitted box: it starts at
    // its own size, and a fit in force is applied to it straight away.
    // It is not zoomed. It starts at the viewing area's top-left corner, not where the previous
    // picture was centred or panned to, so that one overflowing the window pans
    // over its whole range.
    s_.stretch = false;
    s_.zoomed = false;
    s_.pictureLeft = 0;
    s_.pictureTop = 0;
    setPicture(naturalWidth, naturalHeight);
    Picture2Change();
    if (s_.autoFitOn && tooBig()) {
        s_.pictureVisible = false;
        FitPicture();
        Picture2Change();
        s_.pictureVisible = true;
    }
}

void ViewerGeometry::setWidth(float width)
{
    if (width == s_.width)
        return;
    s_.width = width;
    Form_Resize();
}

void ViewerGeometry::setHeight(float height)
{
    if (height == s_.height)
        return;
    s_.height = height;
    Form_Resize();
}

void ViewerGeometry::setMinimized(bool minimized)
{
    if (minimized == s_.minimized)
        return;
    s_.minimized = minimized;
    Form_Resize();
}

void ViewerGeometry::setStretch(bool on)
{
    s_.stretch = on;
    if (!on) {
        s_.pictureWidth = s_.naturalWidth;
        s_.pictureHeight = s_.naturalHeight;
    }
}

void ViewerGeometry::centre()
{
    s_.left = s_.screenWidth / 2 - s_.width / 2;
    s_.top = (s_.screenHeight - 400) / 2 - s_.height / 2;
}

void ViewerGeometry::Picture2Change()
{
    // Hidden while the window is re-laid out.
    s_.pictureVisible = false;
    // The height: clamped to the screen, or just around the picture.
    if (tooTall())
        setHeight(s_.screenHeight - 500);
    else
        setHeight(s_.frameHeight + s_.pictureHeight + s_.bannerHeight + 50);
    // The open hand when the picture overflows the window.
    s_.pointer = overflows() ? ViewerPointer::HandUp : ViewerPointer::Default;
    // The width: the screen's, or just around the picture.
    if (s_.pictureWidth > s_.screenWidth)
        setWidth(s_.screenWidth);
    else
        setWidth(s_.pictureWidth + 200);
    s_.pictureVisible = true;
    if (s_.autoCenterOn)
        centre();
    // A picture narrower than the viewing area is centred in it.
    if (s_.pictureWidth < s_.areaInnerWidth())
        s_.pictureLeft = s_.areaWidth / 2 - s_.pictureWidth / 2;
    s_.fitApplied = false;
}

void ViewerGeometry::Form_Resize()
{
    if (depth_ >= kMaxDepth)
        return;
    ++depth_;
    ++resizeRuns_;
    // The window's own size and the picture's place, unless minimized.
    if (!s_.minimized) {
        // Never narrower than the minimum; wider than the picture needs is
        // narrowed to it.
        if (s_.width >= kMinWidth) {
            if (s_.pictureWidth + 200 < s_.innerWidth() && s_.width > kMinWidth) {
                setWidth(s_.pictureWidth + 200);
                if (s_.innerWidth() < s_.pictureWidth)
                    s_.pictureLeft = 0;
            }
        } else {
            setWidth(kMinWidth);
            s_.pictureLeft = s_.width / 2 - s_.pictureWidth / 2;
        }
        // Taller than the picture needs is shortened to it.
        if (s_.innerHeight() - 460 > s_.pictureHeight)
            setHeight(s_.frameHeight + s_.pictureHeight + s_.areaTop + 70);
        // A picture that fits sits at the top-left corner with the default
        // pointer; one that overflows shows the open hand.
        if (!overflows()) {
            s_.pointer = ViewerPointer::Default;
            s_.pictureLeft = 0;
            s_.pictureTop = 0;
        } else {
            s_.pointer = ViewerPointer::HandUp;
        }
        // The viewing area fills the window below the toolbar.
        s_.areaWidth = s_.innerWidth() - 30;
        s_.areaHeight = s_.innerHeight() - 470;
    }
    // Unless fitted or zoomed, the picture returns to its natural size.
    if (!s_.fitApplied && !s_.zoomed)
        setStretch(false);
    // A picture too big for the screen is fitted when Auto Fit is on (and
    // the user has not zoomed it).
    s_.pictureVisible = false;
    if (tooBig() && s_.autoFitOn && !s_.zoomed)
        FitPicture();
    s_.pictureVisible = true;
    --depth_;
}

void ViewerGeometry::FitPicture()
{
    // The control scales its picture into the box set below, at the
    // picture's own aspect ratio.
    s_.stretch = true;
    const float ratio = s_.naturalHeight > 0 ? s_.naturalWidth / s_.naturalHeight : 1.0f;
    const float innerHeight = s_.areaInnerHeight();
    float newWidth;
    float newHeight;
    if (s_.pictureHeight > innerHeight) {
        // The height becomes the viewing area's and the width follows the
        // change of height at the picture's ratio.
        newHeight = wholeTwips(innerHeight);
        newWidth = wholeTwips(s_.pictureWidth - (wholeTwips(s_.pictureHeight) - s_.areaHeight) * ratio);
    } else {
        // Not taller than the viewing area, so too wide for the screen: scale it
        // down, proportions kept, to the widest picture a screen-wide window
        // holds (the window is then sized to it, 200 twips wider).
        const float widest = s_.screenWidth - s_.frameWidth - 200;
        float factor = 1.0f;
        if (s_.pictureWidth > widest && s_.pictureWidth > 0)
            factor = std::max(widest, 15.0f) / s_.pictureWidth;
        newWidth = wholeTwips(s_.pictureWidth * factor);
        newHeight = wholeTwips(s_.pictureHeight * factor);
    }
    // At the left edge, in the new box; a degenerate viewing area still leaves a visible picture.
    s_.pictureLeft = 0;
    s_.pictureWidth = std::max(newWidth, 15.0f);
    s_.pictureHeight = std::max(newHeight, 15.0f);
    s_.fitApplied = true;
}

void ViewerGeometry::setZoomedSize(float width, float height)
{
    s_.zoomed = true;
    s_.stretch = true;
    s_.pictureWidth = width;
    s_.pictureHeight = height;
}

void ViewerGeometry::leaveZoom()
{
    s_.zoomed = false;
    s_.fitApplied = false;
    setStretch(false);
}

void ViewerGeometry::toggleAutoFit()
{
    // Flip the switch; off returns the picture to its natural size at the left edge.
    if (s_.autoFitOn) {
        s_.autoFitOn = false;
        setStretch(false);
        s_.pictureLeft = 0;
    } else {
        s_.autoFitOn = true;
    }
    // A picture too big for the screen is fitted (when on) and the window laid
    // out around it again.
    s_.pictureVisible = false;
    if (tooBig()) {
        if (s_.autoFitOn)
            FitPicture();
        Picture2Change();
    }
    s_.pictureVisible = true;
}

void ViewerGeometry::toggleAutoCenter()
{
    if (s_.autoCenterOn) {
        s_.autoCenterOn = false;
    } else {
        s_.autoCenterOn = true;
        centre();
    }
}

void ViewerGeometry::naturalPointer(bool closedHand)
{
    if (overflows())
        s_.pointer = closedHand ? ViewerPointer::HandDown : ViewerPointer::HandUp;
    else
        s_.pointer = ViewerPointer::Default;
}

bool ViewerGeometry::mouseDown(bool leftButton)
{
    if (!leftButton)
        return true;
    s_.dragging = true;
    naturalPointer(true);
    return false;
}

void ViewerGeometry::mouseMove(float x, float y)
{
    const float dx = s_.lastX - x;
    const float dy = s_.lastY - y;
    if (s_.dragging && s_.panPhase) {
        const float newTop = s_.pictureTop - dy;
        const float newLeft = s_.pictureLeft - dx;
        const float topLimit = s_.areaTop - s_.bannerHeight - 20;
        if (newTop < topLimit && newTop + s_.pictureHeight > s_.areaInnerHeight() + topLimit)
            s_.pictureTop = newTop;
        if (newLeft < s_.areaLeft && newLeft + s_.pictureWidth > s_.areaInnerWidth() + s_.areaLeft)
            s_.pictureLeft = newLeft;
    }
    s_.panPhase = !s_.panPhase;
    s_.lastX = x;
    s_.lastY = y;
}

void ViewerGeometry::mouseUp()
{
    s_.dragging = false;
    naturalPointer(false);
}

} // namespace mf
