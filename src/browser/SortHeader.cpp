/*
 * Turns header clicks and menu choices into a SortOrder and emits it through chosen(), without
 * sorting anything or adopting the order itself. Only show() changes order_, from which the next
 * click or choice is worked out, so the receiver has to call show() with the order it applies.
 */
#include "browser/SortHeader.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>

namespace mf {

namespace {

struct ColumnItem {
    SortColumn column;
    const char* text;
};

// The menu lists its columns in this sequence, and each action carries its column as data for
// show() to match.
constexpr ColumnItem kColumnItems[] = {
    {SortColumn::Name, "Sort By &Name"},
    {SortColumn::Size, "Sort By &Size"},
    {SortColumn::Date, "Sort By &Date"},
    {SortColumn::Type, "Sort By &Type"},
};

} // namespace

int SortHeader::sectionOf(SortColumn column)
{
    switch (column) {
    case SortColumn::Size:
        return 1;
    case SortColumn::Date:
        return 2;
    case SortColumn::Name:
    case SortColumn::Type:
        break;
    }
    return 0;
}

// The reverse of sectionOf(), except that section 0 stands for two columns and needs the current
// order to tell which.
SortColumn SortHeader::columnOf(int section, const SortOrder& current)
{
    switch (section) {
    case 1:
        return SortColumn::Size;
    case 2:
        return SortColumn::Date;
    default:
        // The name column shows the Type order too: a click there reverses it.
        return current.column == SortColumn::Type ? SortColumn::Type : SortColumn::Name;
    }
}

SortHeader::SortHeader(QHeaderView& header) : QObject(&header), header_(header)
{
    header_.setSectionsClickable(true);
    header_.setSortIndicatorShown(true);
    connect(&header_, &QHeaderView::sectionClicked, this,
            [this](int section) { emit chosen(order_.clicked(columnOf(section, order_))); });

    menu_ = new QMenu(&header_);
    menu_->setObjectName(QStringLiteral("mnuSortPopUp"));
    // An action group is exclusive unless told otherwise, so one column at a time is checked.
    columns_ = new QActionGroup(menu_);
    for (const ColumnItem& item : kColumnItems) {
        QAction* a = menu_->addAction(QString::fromLatin1(item.text));
        a->setCheckable(true);
        a->setData(int(item.column));
        columns_->addAction(a);
        connect(a, &QAction::triggered, this, [this, column = item.column] {
            // Choosing the column already shown keeps its direction, another starts ascending:
            // from Size descending, Size stays descending and Date comes up ascending.
            emit chosen(SortOrder{column, column == order_.column && order_.descending});
        });
    }
    menu_->addSeparator();
    directions_ = new QActionGroup(menu_);
    for (const bool descending : {false, true}) {
        QAction* a = menu_->addAction(descending ? QStringLiteral("D&escending") : QStringLiteral("&Ascending"));
        a->setCheckable(true);
        a->setData(descending);
        directions_->addAction(a);
        connect(a, &QAction::triggered, this, [this, descending] {
            emit chosen(SortOrder{order_.column, descending});
        });
    }
    header_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&header_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(header_.viewport()->mapToGlobal(at)); });
    show(order_);
}

void SortHeader::show(const SortOrder& order)
{
    order_ = order;
    // The header flips its indicator itself on a click; the order decides.
    header_.setSortIndicator(sectionOf(order.column), order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Setting a check mark from code does not emit triggered(), so this cannot raise chosen()
    // again.
    for (QAction* a : columns_->actions())
        a->setChecked(SortColumn(a->data().toInt()) == order.column);
    for (QAction* a : directions_->actions())
        a->setChecked(a->data().toBool() == order.descending);
}

} // namespace mf
