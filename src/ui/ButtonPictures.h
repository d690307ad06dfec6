#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QLabel;

namespace mf {

// The program's own pictures, drawn in code so they are sharp at any scale: the
// toolbar buttons (each with a separate disabled picture), the strip behind the
// button rows, the window icon, the hand pointers and the splash picture.
namespace ButtonPictures {

enum class Glyph {
    Exit,
    View,
    Delete,
    AddThumbnails,
    StopThumbnails,
    Settings,
    Up,
    Down,
    Help,
    Close,
    Back,
    Next,
    Print,
};

QIcon icon(Glyph glyph);
QIcon windowIcon();
// The strip behind a button row, of the given size in pixels.
QPixmap strip(const QSize& size);
// Keeps a strip label at least as wide as its window (it starts at its designed
// width and grows with a wider window).
void stretchStrip(QLabel& label, int windowWidth);
QPixmap splash(const QSize& size, qreal devicePixelRatio = 1);
// The splash picture's title, the box it is drawn in and the font it is drawn
// with (smaller than designed when the desktop's font would not fit the box).
inline const QString kSplashTitle = QStringLiteral("The Marrowfen Browser");
QRectF splashTitleBox(const QSize& size);
QFont splashTitleFont(const QSize& size);
QCursor handCursor(bool closed);

} // namespace ButtonPictures

} // namespace mf
