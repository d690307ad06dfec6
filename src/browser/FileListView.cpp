/*
 * Adds two things to a tree view: a drag built from the selected rows, and a signal for a current
 * item moved by the keyboard. keyPressEvent raises a flag around the base class's handling, and
 * currentChanged, when called from within it, reads the flag to decide whether to emit.
 */
#include "FileListView.h"

#include <QDrag>
#include <QIcon>
#include <QMimeData>
#include <QScopedValueRollback>

namespace mf {

void FileListView::startDrag(Qt::DropActions)
{
    dragSelection();
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    const QScopedValueRollback inKeyPress(inKeyPress_, true);
    QTreeView::keyPressEvent(event);
}

void FileListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (inKeyPress_ && current.isValid())
        emit currentMovedByKey(current);
}

Qt::DropAction FileListView::dragSelection()
{
    // selectedRows gives indexes of column 0, the column for which FileListModel has a thumbnail.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty() || !model())
        return Qt::IgnoreAction;
    QMimeData* data = model()->mimeData(rows);
    if (!data)
        return Qt::IgnoreAction;
    auto* drag = new QDrag(this);
    // The drag owns the data from here on and deletes it.
    drag->setMimeData(data);
    const QIcon icon = rows.first().data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(32, 32)));
    const Qt::DropAction done = runDrag ? runDrag(*drag) : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (runDrag) // a drag run by the window system deletes itself when it ends
        drag->deleteLater();
    if (done == Qt::MoveAction)
        emit filesMovedAway();
    return done;
}

} // namespace mf
