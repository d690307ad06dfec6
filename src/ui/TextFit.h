#pragma once

#include <QFont>
#include <QList>

class QAbstractButton;
class QLabel;
class QString;
class QWidget;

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

    // Labels in a column, each before its box: the labels start `left`
    // pixels from their parent's edge and take the width of the widest text
    // at their own font (never shrunk), and every box starts `gap` pixels
    // after them. A box keeps its right edge (growing narrower) when
    // keepRight, else its width.
    static void labelsBeside(const QList<QLabel*>& labels, int left, int gap, bool keepRight);
};

} // namespace mf
