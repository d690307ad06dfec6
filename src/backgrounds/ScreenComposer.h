#pragma once

#include "desktops/BackgroundFit.h"
#include "desktops/ScreenInfo.h"

#include <QImage>
#include <QList>

namespace mf {

// One screen's part of a composed background: where the screen is, its
// picture and the picture's fit.
struct ScreenPicture {
    QRect geometry;
    QImage picture;
    BackgroundFit fit = BackgroundFit::Fill;
};

// For desktops that keep one picture for all screens (GNOME, MATE,
// Cinnamon): one image of the whole virtual desktop (the screens' bounding
// rectangle, its top left corner at the image's), each screen's picture
// placed on it by its fit and cropped to the screen; black where no screen
// is. Set with the "spanned" option, each screen shows its own part. A Span
// fit inside one screen is taken as Fill.
QImage composeScreens(const QList<ScreenPicture>& screens);

} // namespace mf
