/*
 * Answers queries about one tree row by asking the view at that moment, with nothing cached but
 * the tree and the index. Both can go away while a client still holds the item, so the methods
 * check them first and fall back to an empty or invalid answer.
 */
#include "FolderTreeItemAccessible.h"

#include "FolderTreeAccessible.h"

#include <QTreeView>

namespace mf {

FolderTreeItemAccessible::FolderTreeItemAccessible(QTreeView* tree, const QModelIndex& index)
    : tree_(tree), index_(index)
{
}

bool FolderTreeItemAccessible::isValid() const
{
    return tree_ && index_.isValid();
}

QWindow* FolderTreeItemAccessible::window() const
{
    return tree_ ? tree_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* FolderTreeItemAccessible::parent() const
{
    return tree_ ? QAccessible::queryAccessibleInterface(tree_.data()) : nullptr;
}

QString FolderTreeItemAccessible::text(QAccessible::Text t) const
{
    // Only the name is supplied; descriptions, values and other texts come back empty.
    if (!isValid() || t != QAccessible::Name)
        return {};
    return index_.data(Qt::DisplayRole).toString();
}

QRect FolderTreeItemAccessible::rect() const
{
    if (!isValid())
        return {};
    // visualRect is relative to the viewport, while clients expect screen coordinates.
    const QRect r = tree_->visualRect(index_);
    return QRect(tree_->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State FolderTreeItemAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = isSelected();
    s.focused = tree_->currentIndex() == QModelIndex(index_) && tree_->hasFocus();
    // A folder without children gets none of the three expansion flags, so it is not announced as
    // collapsed.
    if (tree_->model()->hasChildren(index_)) {
        s.expandable = true;
        s.expanded = tree_->isExpanded(index_);
        s.collapsed = !s.expanded;
    }
    // A row scrolled out of view is still a child of the tree, but marked invisible.
    if (!tree_->viewport()->rect().intersects(tree_->visualRect(index_)))
        s.invisible = true;
    return s;
}

void* FolderTreeItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool FolderTreeItemAccessible::isSelected() const
{
    return isValid() && tree_->selectionModel() && tree_->selectionModel()->isSelected(index_);
}

int FolderTreeItemAccessible::rowIndex() const
{
    if (!isValid())
        return -1;
    // The cast relies on the tree's interface being a FolderTreeAccessible, which the installed
    // factory makes for LTDirTree.
    auto* owner = static_cast<FolderTreeAccessible*>(parent());
    return owner ? owner->rowOf(index_) : -1;
}

} // namespace mf
