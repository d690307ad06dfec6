#pragma once

namespace mf {

// The pointer shown over the picture.
enum class ViewerPointer { Default, HandUp, HandDown };

// The viewer window's geometry and flags, all in twips as single-precision
// values. Outer sizes include the window frame; the inner (client) size is the
// outer size less the frame allowances.
struct ViewerLayout {
    // The window.
    float left = 2805;
    float top = 1995;
    float width = 4350;    // W
    float height = 4395;   // H
    float frameWidth = 0;  // W - SW
    float frameHeight = 0; // H - SH
    bool minimized = false;

    // The toolbar banner's height.
    float bannerHeight = 420;

    // The viewing area (a bordered box below the toolbar that clips the picture).
    float areaLeft = 0;
    float areaTop = 450;
    float areaWidth = 3345;
    float areaHeight = 3255;
    float areaBorder = 15; // each side

    // The picture control, relative to the viewing area's inner top-left corner.
    float pictureLeft = 0;
    float pictureTop = 0;
    float pictureWidth = 0;  // PW
    float pictureHeight = 0; // PH
    float naturalWidth = 0;  // the picture's own size
    float naturalHeight = 0;
    bool stretch = false;
    // Zoomed by the user: the picture's size is its zoomed size, which the
    // resize rules keep (neither returned to natural nor fitted).
    bool zoomed = false;
    bool pictureVisible = true;
    ViewerPointer pointer = ViewerPointer::Default;

    // The whole screen.
    float screenWidth = 19200;
    float screenHeight = 15360;

    bool autoCenterOn = true;
    bool autoFitOn = false;
    bool fitApplied = false;
    bool dragging = false;
    bool panPhase = false;
    float lastX = 0;
    float lastY = 0;

    float innerWidth() const { return width - frameWidth; }    // SW
    float innerHeight() const { return height - frameHeight; } // SH
    float areaInnerWidth() const { return areaWidth - 2 * areaBorder; }
    float areaInnerHeight() const { return areaHeight - 2 * areaBorder; }
};

} // namespace mf
