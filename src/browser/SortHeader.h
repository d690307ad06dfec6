#pragma once

#include "core/FileOrder.h"

#include <QObject>

class QActionGroup;
class QHeaderView;
class QMenu;

namespace mf {

// The file list's header as the order's control: a click on a column sorts
// by it, a second click reverses it, and the header's sort indicator shows
// the order. Its right-click menu offers every order, the Type order (which
// has no column of its own; its indicator stands on the name column) among
// them.
class SortHeader : public QObject {
    Q_OBJECT
public:
    explicit SortHeader(QHeaderView& header);

    // Shows the order in the indicator and the menu's check marks.
    void show(const SortOrder& order);
    const SortOrder& shown() const { return order_; }
    // The right-click menu (for tests to drive).
    QMenu* menu() const { return menu_; }

    // The header section an order's indicator stands on, and the column a
    // click on a section sorts by while `current` is shown.
    static int sectionOf(SortColumn column);
    static SortColumn columnOf(int section, const SortOrder& current);

signals:
    // The user chose this order.
    void chosen(const SortOrder& order);

private:
    QHeaderView& header_;
    SortOrder order_;
    QMenu* menu_ = nullptr;
    QActionGroup* columns_ = nullptr;
    QActionGroup* directions_ = nullptr;
};

} // namespace mf
