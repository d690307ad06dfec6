#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QModelIndexList>
#include <QPersistentModelIndex>

class QTreeView;

namespace mf {

// What a screen reader reads of the folder tree: a tree whose children are
// the (hidden) column header, then one item per row as shown, top to bottom,
// so that its rows, their count and the selected row are those on the screen.
// Child 0 is the header, as in the toolkit's own events for a tree view.
class FolderTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit FolderTreeAccessible(QTreeView* tree);
    ~FolderTreeAccessible() override;

    // Gives every LTDirTree this interface.
    static void installFactory();

    QTreeView* tree() const;
    // The rows as shown, top to bottom (folders inside collapsed ones left out).
    QModelIndexList shownRows() const;
    int rowOf(const QModelIndex& index) const;
    QAccessibleInterface* itemFor(const QModelIndex& index) const;

    // QAccessibleInterface
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    mutable QHash<QPersistentModelIndex, QAccessible::Id> items_;
};

} // namespace mf
