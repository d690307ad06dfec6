#pragma once

#include "core/Errors.h"

#include <QSize>
#include <QString>

class QWidget;

namespace mf {

class Desktop;
class Messages;

// Set As Desktop Background: the picture is first copied into the user's
// backgrounds folder ($XDG_DATA_HOME/backgrounds), so that deleting or moving
// it from the collection later leaves the wallpaper in place; a metafile or
// an icon is drawn into a PNG at the screen's size, since desktops show
// neither. Then the desktop is asked to show the copy. When it cannot, the
// copy made for it goes again and the reason is shown.
class WallpaperCommand {
public:
    // The folder the copies go to, ending in '/'.
    static QString backgroundsFolder();

    // Makes the copy of `picture` to hand to the desktop; its path, and
    // whether it was made now (false: an identical copy was there already).
    // Empty with the failure when it could not be made.
    static QString prepare(const QString& picture, const QSize& screenPixels, bool* madeNow, Failure* failure);

    // The whole command, with its messages.
    static void run(const QString& picture, Desktop& desktop, Messages& messages, QWidget* parent);
};

} // namespace mf
