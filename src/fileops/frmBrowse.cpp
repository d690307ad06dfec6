/*
 * Shows a folder tree in a small dialog of fixed size and leaves the outcome in the static
 * ChosenDir. OK stores the tree's path there and the other ways out clear it, so an empty value
 * means nothing was chosen. A new dialog opens at the stored folder if it still exists.
 */
#include "frmBrowse.h"

#include "browser/LTDirTree.h"
#include "core/NativeFs.h"
#include "core/Twips.h"
#include "ui/CenterOverOwner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace mf {

QString frmBrowse::ChosenDir;

frmBrowse::frmBrowse(QWidget* owner, QWidget* mainWindow, Desktop& desktop)
    : QDialog(owner), mainWindow_(mainWindow), desktop_(desktop)
{
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowTitle(QStringLiteral("Please Select A Directory..."));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(3645, 2760));

    LTDirTree_ = new LTDirTree(this);
    LTDirTree_->setObjectName(QStringLiteral("LTDirTree"));
    {
        QFont f = QApplication::font();
        f.setPointSizeF(8.25);
        LTDirTree_->setFont(f);
    }
    LTDirTree_->setGeometry(twipsToPixels(45, 45, 3570, 2220));
    // Start where the last choice was, when it is still there.
    if (native::isFolder(ChosenDir))
        LTDirTree_->setPath(ChosenDir);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsToPixels(180, 2340, 1050, 375));
    Command1->setDefault(true);
    Command1->setAutoDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsToPixels(2385, 2340, 1050, 375));
    // Keeps Cancel from becoming the default button when it takes the focus.
    Command2->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmBrowse::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmBrowse::Command2_Click);

    Form_Load();
}

frmBrowse::~frmBrowse() = default;

void frmBrowse::Form_Load()
{
    if (mainWindow_)
        CenterOverOwner(*this, *mainWindow_, desktop_);
}

void frmBrowse::Command1_Click()
{
    // Stored before done(), so whoever is told that the dialog finished already finds the folder.
    ChosenDir = LTDirTree_->path();
    done(Accepted);
}

void frmBrowse::Command2_Click()
{
    ChosenDir.clear();
    done(Rejected);
}

// Command2_Click ends with done() and must not call reject(), which would come straight back here.
void frmBrowse::reject()
{
    // Escape.
    Command2_Click();
}

void frmBrowse::closeEvent(QCloseEvent* event)
{
    // The window's close control means "nothing chosen", never the last choice.
    ChosenDir.clear();
    // For a visible dialog the base class calls reject(), so closing the window ends as Rejected,
    // like Cancel.
    QDialog::closeEvent(event);
}

} // namespace mf
