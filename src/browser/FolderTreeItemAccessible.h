/*
 * Declares the accessible object for a single folder row, both a tree item and a table cell. It
 * holds only guarded references to the view and the model row, and relies on the tree's own
 * interface for its parent, its table and its row number.
 */
#pragma once

#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

class QTreeView;

namespace mf {

// One row of the folder tree for a screen reader: the folder's name, its place
// among the rows as shown, and whether it is selected, current, expanded.
class FolderTreeItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    FolderTreeItemAccessible(QTreeView* tree, const QModelIndex& index);

    // QAccessibleInterface
    bool isValid() const override;
    // A row has no QObject behind it, so its interface is found through the id that the tree's
    // interface registered.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    // Subfolders are not children here: every shown row, at any depth, is a direct child of the
    // tree.
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    const QPersistentModelIndex& index() const { return index_; }

private:
    // Becomes null when the view is destroyed, which isValid tests.
    QPointer<QTreeView> tree_;
    // Follows the folder when rows are inserted or removed above it, and turns invalid when the
    // folder itself is removed.
    QPersistentModelIndex index_;
};

} // namespace mf
