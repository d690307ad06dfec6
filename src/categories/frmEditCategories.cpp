/*
 * Edits the hub's category array through a list box in which row i stands for category i. Loading
 * fills the rows from the front of that array. Add and Edit hand over to frmAddCategory, which
 * writes to both the hub and the list box itself, while Delete removes the entry from both here.
 * The two must change together, because a row number is used directly as an array index. OK passes
 * the hub only a count, since the array already holds the edits.
 */
#include "frmEditCategories.h"

#include "categories/frmAddCategory.h"
#include "core/NativePath.h"
#include "core/Twips.h"
#include "hub/CategoryHost.h"
#include "hub/WindowServices.h"
#include "ui/CenterOverOwner.h"
#include "ui/Messages.h"

#include <QListWidget>
#include <QPushButton>

namespace mf {

namespace {

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, double left, double top, double width,
                       double height)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twipsToPixels(left, top, width, height));
    // A push button in a dialog is auto-default unless told otherwise, and Enter in the list would
    // then press one.
    button->setAutoDefault(false);
    return button;
}

} // namespace

frmEditCategories::frmEditCategories(WindowServices& services, CategoryHost& host)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(services), host_(host)
{
    setObjectName(QStringLiteral("frmEditCategories"));
    setWindowTitle(QStringLiteral("Add/Edit Categories"));
    // The dialog is built with no parent, so an owner can come only from this call; without one
    // the centring below is skipped.
    services.adoptWindow(*this);
    setModal(true);
    setFixedSize(twipsToPixels(4650, 2430));
    // The controls' boxes are sized for the desktop's UI font at 8 points.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);

    lstCategories = new QListWidget(this);
    lstCategories->setObjectName(QStringLiteral("lstCategories"));
    lstCategories->setAccessibleName(QStringLiteral("Categories"));
    lstCategories->setGeometry(twipsToPixels(45, 45, 3525, 1815));
    lstCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting would move rows away from their categories' indexes, and Edit and Delete would then
    // act on the wrong entry.
    lstCategories->setSortingEnabled(false);

    cmdAdd = addButton(this, "cmdAdd", QStringLiteral("Add"), 3645, 270, 960, 375);
    cmdEdit = addButton(this, "cmdEdit", QStringLiteral("Edit"), 3645, 765, 960, 375);
    cmdDelete = addButton(this, "cmdDelete", QStringLiteral("Delete"), 3645, 1260, 960, 375);
    cmdOK = addButton(this, "cmdOK", QStringLiteral("OK"), 810, 1980, 1185, 375);
    cmdCancel = addButton(this, "cmdCancel", QStringLiteral("Cancel"), 2565, 1980, 1185, 375);

    connect(cmdAdd, &QPushButton::clicked, this, &frmEditCategories::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmEditCategories::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmEditCategories::cmdDelete_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmEditCategories::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load.
    if (parentWidget())
        CenterOverOwner(*this, *parentWidget(), services_.desktop());
    LoadCats();
}

// Appends without clearing, so a second call would double the rows. The smaller count ends the
// loop: 5 shown with 3 categories gives 3 rows.
void frmEditCategories::LoadCats()
{
    const int shown = host_.shownCategoryCount();
    const CategoryArray& categories = host_.categories();
    for (int i = 0; i < shown && i < categories.size(); ++i)
        lstCategories->addItem(displayName(categories[i].Name));
}

// Goes by the selection, not the current row, as a list can have a current item that is not
// selected.
int frmEditCategories::selectedRow() const
{
    const QList<QListWidgetItem*> selected = lstCategories->selectedItems();
    return selected.isEmpty() ? -1 : lstCategories->row(selected.first());
}

void frmEditCategories::cmdAdd_Click()
{
    frmAddCategory dialog(*this);
    dialog.AddCat();
}

void frmEditCategories::cmdEdit_Click()
{
    const int idx = selectedRow();
    if (idx < 0)
        return;
    frmAddCategory dialog(*this);
    dialog.EditCat(idx);
}

void frmEditCategories::cmdDelete_Click()
{
    const int idx = selectedRow();
    if (idx < 0)
        return;
    if (!services_.messages().askYesNo(this, QStringLiteral("Delete This Category?"), QStringLiteral("Warning"),
                                       MsgAnswer::No))
        return;
    if (idx < host_.categories().size()) {
        CategoryArray categories = host_.categories();
        categories.removeAt(idx);
        host_.setCategories(categories);
    }
    // takeItem gives up ownership, hence the delete. Later rows move up by one just as the array's
    // entries did: after row 1 goes, the old row 2 is row 1 in both.
    delete lstCategories->takeItem(idx);
}

void frmEditCategories::cmdOK_Click()
{
    // The smaller count keeps the hub from being asked to show more categories than it holds.
    host_.showCategories(qMin(int(lstCategories->count()), int(host_.categories().size())));
    accept();
}

} // namespace mf
