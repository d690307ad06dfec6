#pragma once

#include <QStringList>

class QWidget;

namespace mf::test {

// Every text in a window that touches or crosses its control's edge: for each
// visible one-line label, push button, check box and option button, the
// text's width and height from its font against the room inside the control
// (and a check box's box or an option button's circle against the control's
// rectangle), plus, for labels, the rendered picture: no ink in the last
// column of the room. Each entry names the control and what was found.
QStringList clippedTexts(QWidget* window);

} // namespace mf::test
