/*
 * Tells moves of the current row made by a key press apart from other moves.
 */
#include "CategoryListView.h"

#include <QScopedValueRollback>

namespace mf {

void CategoryListView::keyPressEvent(QKeyEvent* event)
{
    // Goes back to its old value on return, so later mouse moves emit nothing.
    const QScopedValueRollback inKeyPress(inKeyPress_, true);
    QListWidget::keyPressEvent(event);
}

void CategoryListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListWidget::currentChanged(current, previous);
    if (inKeyPress_ && current.isValid())
        emit currentMovedByKey(current.row());
}

} // namespace mf
