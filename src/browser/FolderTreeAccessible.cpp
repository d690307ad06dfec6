/*
 * Presents the folder tree to assistive tools as a one-column table of the rows now visible.
 * Almost every query starts from shownRows, which is walked afresh each time, so row numbers hold
 * only until a folder is expanded, collapsed or reloaded. itemFor makes the row objects on demand
 * and remembers their ids in items_; modelChange and the destructor give them back. Row r is child
 * r + 1, because the header takes child 0.
 */
#include "FolderTreeAccessible.h"

#include "FolderTreeItemAccessible.h"
#include "LTDirTree.h"

#include <QHeaderView>
#include <QTreeView>

namespace mf {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object)
{
    // Null for other objects leaves them to the remaining factories, so ordinary widgets keep
    // their usual interface.
    if (auto* tree = qobject_cast<LTDirTree*>(object))
        return new FolderTreeAccessible(tree);
    return nullptr;
}

} // namespace

FolderTreeAccessible::FolderTreeAccessible(QTreeView* tree) : QAccessibleWidget(tree, QAccessible::Tree) {}

FolderTreeAccessible::~FolderTreeAccessible()
{
    // The row objects are registered under ids and belong to the accessibility cache, so they are
    // deleted through it, not directly.
    for (QAccessible::Id id : std::as_const(items_))
        QAccessible::deleteAccessibleInterface(id);
}

void FolderTreeAccessible::installFactory()
{
    // The static initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QTreeView* FolderTreeAccessible::tree() const
{
    return static_cast<QTreeView*>(widget());
}

QModelIndexList FolderTreeAccessible::shownRows() const
{
    QModelIndexList rows;
    const QAbstractItemModel* model = tree()->model();
    if (!model)
        return rows;
    // indexBelow steps to the next visible row at any depth and gives an invalid index after the
    // last one, which ends the walk.
    for (QModelIndex i = model->index(0, 0, tree()->rootIndex()); i.isValid(); i = tree()->indexBelow(i))
        rows << i;
    return rows;
}

int FolderTreeAccessible::rowOf(const QModelIndex& index) const
{
    // Gives -1 for a folder that is inside a collapsed one, since it is not among the shown rows.
    return int(shownRows().indexOf(index.siblingAtColumn(0)));
}

QAccessibleInterface* FolderTreeAccessible::itemFor(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const QPersistentModelIndex key(index.siblingAtColumn(0));
    // An id may outlive its object in the cache; when the lookup finds nothing, a new item is made
    // and replaces the old id.
    if (auto found = items_.constFind(key); found != items_.constEnd())
        if (QAccessibleInterface* item = QAccessible::accessibleInterface(found.value()))
            return item;
    auto* item = new FolderTreeItemAccessible(tree(), key);
    items_.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

int FolderTreeAccessible::childCount() const
{
    return rowCount() + 1;
}

QAccessibleInterface* FolderTreeAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(tree()->header());
    const QModelIndexList rows = shownRows();
    // With 5 rows shown, 1 to 5 are valid here and map to rows 0 to 4.
    if (index < 0 || index > rows.size())
        return nullptr;
    return itemFor(rows.at(index - 1));
}

int FolderTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == tree()->header())
        return 0;
    // Role and parent are checked before the cast in rowOf's argument, which is valid only for
    // this tree's own items.
    if (child->role() != QAccessible::TreeItem || child->parent() != this)
        return -1;
    const int row = rowOf(static_cast<const FolderTreeItemAccessible*>(child)->index());
    return row < 0 ? -1 : row + 1;
}

QAccessibleInterface* FolderTreeAccessible::childAt(int x, int y) const
{
    // indexAt expects viewport coordinates. A point below the last row gives an invalid index, for
    // which itemFor returns null.
    return itemFor(tree()->indexAt(tree()->viewport()->mapFromGlobal(QPoint(x, y))));
}

void* FolderTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The table interface is a second base class, so callers must get a pointer converted to that
    // base.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* FolderTreeAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row + 1) : nullptr;
}

int FolderTreeAccessible::rowCount() const
{
    return int(shownRows().size());
}

int FolderTreeAccessible::selectedCellCount() const
{
    return int(selectedCells().size());
}

int FolderTreeAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

QList<QAccessibleInterface*> FolderTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        cells << child(row + 1);
    return cells;
}

QList<int> FolderTreeAccessible::selectedRows() const
{
    QList<int> out;
    const QItemSelectionModel* selection = tree()->selectionModel();
    if (!selection)
        return out;
    const QModelIndexList rows = shownRows();
    // Only visible rows are tested; a selected folder inside a collapsed one is not reported.
    for (int r = 0; r < rows.size(); ++r)
        if (selection->isSelected(rows.at(r)))
            out << r;
    return out;
}

bool FolderTreeAccessible::isRowSelected(int row) const
{
    const QModelIndexList rows = shownRows();
    return row >= 0 && row < rows.size() && tree()->selectionModel() &&
           tree()->selectionModel()->isSelected(rows.at(row));
}

bool FolderTreeAccessible::selectRow(int row)
{
    const QModelIndexList rows = shownRows();
    if (row < 0 || row >= rows.size())
        return false;
    // Makes the row current and leaves it to the view's selection mode what becomes selected.
    tree()->setCurrentIndex(rows.at(row));
    return true;
}

bool FolderTreeAccessible::unselectRow(int)
{
    // One folder is always the tree's own.
    return false;
}

void FolderTreeAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // Items of folders that went away are dropped; the rest keep their place
    // by their persistent index.
    for (auto i = items_.begin(); i != items_.end();) {
        // The iterator is advanced by hand because erase already returns the next entry.
        if (i.key().isValid()) {
            ++i;
            continue;
        }
        QAccessible::deleteAccessibleInterface(i.value());
        i = items_.erase(i);
    }
}

} // namespace mf
