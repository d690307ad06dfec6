/*
 * Turns mouse events on a widget into a drag: a press sets down_, moves are passed on only while
 * it is set, and a release clears it.
 */
#include "SplitterHandle.h"

#include <QMouseEvent>

namespace mf {

SplitterHandle::SplitterHandle(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    // A vertical handle is an upright bar dragged sideways, hence the left-right pointer.
    setCursor(orientation == Qt::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    setAccessibleName(orientation == Qt::Vertical ? QStringLiteral("Vertical splitter")
                                                  : QStringLiteral("Horizontal splitter"));
}

void SplitterHandle::mousePressEvent(QMouseEvent* event)
{
    down_ = true;
    emit pressed(event->position().toPoint());
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (down_)
        emit moved(event->position().toPoint());
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!down_)
        return;
    down_ = false;
    emit released(event->position().toPoint());
}

} // namespace mf
