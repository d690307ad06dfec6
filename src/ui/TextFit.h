#pragma once

#include <QFont>

class QAbstractButton;
class QLabel;
class QString;

namespace mf {

// Fits a control's text into the box it was designed with when the desktop's
// font is wider than the one the box was drawn for: the font is made a step
// smaller at a time, and a box or circle that would be cut off gets the
// height it needs. Texts are never cut.
class TextFit {
public:
    // The smallest size a text is shrunk to, in points.
    static constexpr double kSmallestPoints = 6.0;

    // The font, a quarter point smaller at a time, until text takes no more
    // than room pixels across and (when height is given) a line no more than
    // height pixels, or the smallest size is reached.
    static QFont shrunk(QFont font, const QString& text, int room, int height = 0);
    // A one-line label keeps its box; its font shrinks until the text fits
    // its width and height.
    static void fitLabel(QLabel* label);
    // A check box or option button gets at least its natural height, so that
    // its box or circle shows whole, and its font shrinks until its caption
    // fits beside it.
    static void fitBox(QAbstractButton* box);
};

} // namespace mf
