#include "frmAddCategory.h"

#include "categories/frmEditCategories.h"
#include "core/NativePath.h"
#include "core/Twips.h"
#include "hub/CategoryHost.h"
#include "hub/WindowServices.h"
#include "ui/CenterOverOwner.h"
#include "ui/FolderPicker.h"
#include "ui/Messages.h"
#include "ui/TextFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace mf {

namespace {

template <typename W> W* place(W* widget, const char* name, double left, double top, double width, double height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsToPixels(left, top, width, height));
    return widget;
}

} // namespace

frmAddCategory::frmAddCategory(frmEditCategories& editor)
    : QDialog(&editor, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      editor_(editor)
{
    setObjectName(QStringLiteral("frmAddCategory"));
    setWindowTitle(QStringLiteral("Add/Edit Category"));
    setModal(true);
    setFixedSize(twipsToPixels(4395, 1260));
    // The controls' boxes are sized for the desktop's UI font at 8 points.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);

    lblName = place(new QLabel(QStringLiteral("Name:"), this), "lblName", 45, 90, 735, 240);
    txtName = place(new QLineEdit(this), "txtName", 765, 45, 2445, 330);
    cmdClear = place(new QPushButton(QStringLiteral("Clear"), this), "cmdClear", 3285, 45, 1095, 330);
    lblDir = place(new QLabel(QStringLiteral("Directory:"), this), "lblDir", 45, 510, 735, 240);
    txtDir = place(new QLineEdit(this), "txtDir", 765, 450, 3210, 330);
    cmdBrowse = place(new QPushButton(QStringLiteral("..."), this), "cmdBrowse", 4005, 495, 330, 285);
    cmdOK = place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 2025, 855, 1140, 375);
    cmdCancel = place(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", 3240, 855, 1140, 375);
    lblName->setBuddy(txtName);
    lblDir->setBuddy(txtDir);
    // The desktop's font is wider than the one these boxes were drawn for:
    // the labels take the room their text needs at the dialog's font, 6
    // pixels from the window's edge, and the boxes start a little after them.
    for (QLabel* label : {lblName, lblDir})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TextFit::labelsBeside({lblName, lblDir}, 6, 5, true);
    // Tab follows the order the boxes are filled in, then the buttons.
    setTabOrder(txtName, txtDir);
    setTabOrder(txtDir, cmdBrowse);
    setTabOrder(cmdBrowse, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdClear);
    txtName->setAccessibleName(QStringLiteral("Name"));
    txtDir->setAccessibleName(QStringLiteral("Directory"));
    cmdBrowse->setAccessibleName(QStringLiteral("Browse"));
    cmdBrowse->setToolTip(QStringLiteral("Choose the directory"));

    // Enter presses OK wherever the focus is; Esc is Cancel (QDialog's own).
    cmdClear->setAutoDefault(false);
    cmdBrowse->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    cmdOK->setDefault(true);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddCategory::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdClear, &QPushButton::clicked, this, &frmAddCategory::cmdClear_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmAddCategory::cmdBrowse_Click);

    // Load.
    CenterOverOwner(*this, editor_, editor_.services().desktop());
}

void frmAddCategory::AddCat()
{
    cmdClear_Click();
    if (exec() != QDialog::Accepted)
        return;
    CategoryArray categories = editor_.host().categories();
    const int n = editor_.lstCategories->count();
    categories.resize(n + 1);
    categories[n] = Category{CatName, CatDir};
    editor_.host().setCategories(categories);
    editor_.lstCategories->addItem(displayName(CatName));
}

void frmAddCategory::EditCat(int idx)
{
    CategoryArray categories = editor_.host().categories();
    if (idx < 0 || idx >= categories.size() || idx >= editor_.lstCategories->count())
        return;
    dirShown_ = categories[idx].Directory;
    nameShown_ = categories[idx].Name;
    txtDir->setText(displayName(dirShown_));
    txtName->setText(displayName(nameShown_));
    if (exec() != QDialog::Accepted)
        return;
    categories[idx].Directory = CatDir;
    categories[idx].Name = CatName;
    editor_.host().setCategories(categories);
    editor_.lstCategories->item(idx)->setText(displayName(CatName));
}

void frmAddCategory::cmdOK_Click()
{
    // Taken as typed: a name of spaces is a name, and the folder need not exist.
    if (!txtDir->text().isEmpty() && !txtName->text().isEmpty()) {
        CatName = editedText(txtName->text(), nameShown_);
        CatDir = editedText(txtDir->text(), dirShown_);
        accept();
        return;
    }
    editor_.services().messages().show(this, QStringLiteral("Please Enter A Name And Directory For This Cateogry"),
                                       QStringLiteral("Warning"), MsgIcon::Exclamation);
}

void frmAddCategory::cmdClear_Click()
{
    nameShown_.clear();
    dirShown_.clear();
    txtName->clear();
    txtDir->clear();
}

void frmAddCategory::cmdBrowse_Click()
{
    // The picker is owned by this dialog and centres itself over the main window.
    dirShown_ = editor_.services().folderPicker().pickFolder(this, QStringLiteral("Please Select A Directory..."));
    txtDir->setText(displayName(dirShown_));
}

} // namespace mf
