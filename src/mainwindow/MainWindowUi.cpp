/*
 * Builds the main window's widgets and menus and keeps pointers to them in MainWindowUi's members.
 * setupControls makes the client area with its toolbar, panes and status bar; setupMenus fills the
 * menu bar and makes the pop-up menus. Neither uses anything the other makes, and neither connects
 * a signal to a button or item. The widgets hang from the window through Qt's parent tree, which
 * deletes them with it. Each method is meant for one call per window: a second would build
 * everything again and overwrite the pointers.
 */
#include "mainwindow/MainWindowUi.h"

#include "browser/CategoryListView.h"
#include "browser/FileListModel.h"
#include "browser/FileListView.h"
#include "browser/LTDirTree.h"
#include "browser/MainLayout.h"
#include "browser/PreviewPane.h"
#include "browser/SplitterHandle.h"
#include "core/Twips.h"
#include "ui/ButtonPictures.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuBarMnemonics.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace mf {

namespace {

// Rectangles are written in twips, 1440 to the inch; buttons and the strip behind them go through
// here to become pixels.
QRect px(const TwipsRect& r)
{
    return twipsToPixels(r.left, r.top, r.width, r.height);
}

// The buttons show only a picture, so the tooltip text also serves as the accessible name.
// TabFocus lets the keyboard reach a button, while a click on it leaves the focus where it was,
// for example in the file list.
QToolButton* makeButton(QWidget* parent, const char* name, ButtonPictures::Glyph glyph, const QString& tip,
                        const TwipsRect& r)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(ButtonPictures::icon(glyph));
    b->setIconSize(QSize(24, 18));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setGeometry(px(r));
    return b;
}

} // namespace

// fileModel needs at least three columns, since sections 0 to 2 are sized here, and the view does
// not take ownership of it. Creation order matters in this method: it sets the stacking and the
// default Tab order of the sibling widgets.
void MainWindowUi::setupControls(QMainWindow& window, QAbstractItemModel* fileModel, const Decoder& decoder)
{
    client_ = new QWidget(&window);
    client_->setObjectName(QStringLiteral("client"));
    window.setCentralWidget(client_);

    Image2 = new QLabel(client_);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(px({-45, 0, 15270, 420}));
    // Drawn for the label's own size, so the geometry has to be set first.
    Image2->setPixmap(ButtonPictures::strip(Image2->size()));

    using G = ButtonPictures::Glyph;
    // Gaps group the buttons: cmdView ends at 630 + 420 = 1050, 30 twips before cmdDelete at 1080,
    // which ends at 1500, 210 before cmdAddThumbnails at 1710.
    cmdExit = makeButton(client_, "cmdExit", G::Exit, QStringLiteral("Exit"), {45, 45, 375, 330});
    cmdView = makeButton(client_, "cmdView", G::View, QStringLiteral("View"), {630, 45, 420, 330});
    cmdDelete =
        makeButton(client_, "cmdDelete", G::Delete, QStringLiteral("Deletes The Selected File"), {1080, 45, 420, 330});
    cmdAddThumbnails = makeButton(client_, "cmdAddThumbnails", G::AddThumbnails, QStringLiteral("Add Thumbnails"),
                                  {1710, 45, 420, 330});
    // Shares the rectangle of cmdAddThumbnails, so only one of the two should be visible at a
    // time; the window starts with this one hidden.
    cmdStopAddThumbnails = makeButton(client_, "cmdStopAddThumbnails", G::StopThumbnails,
                                      QStringLiteral("Stop Adding Thumbnails"), {1710, 45, 420, 330});
    cmdConfigureThumbnails =
        makeButton(client_, "cmdConfigureThumbnails", G::Settings, QStringLiteral("Settings"), {2340, 45, 420, 330});
    cmdUp = makeButton(client_, "cmdUp", G::Up, QStringLiteral("Select The Previous File"), {2970, 45, 420, 330});
    cmdDown = makeButton(client_, "cmdDown", G::Down, QStringLiteral("Select The Next File"), {3420, 45, 420, 330});
    cmdHelp = makeButton(client_, "cmdHelp", G::Help, QStringLiteral("Help"), {5715, 45, 420, 330});
    // No file is selected yet, so the buttons that need one start disabled and have to be enabled
    // once there is a selection.
    cmdView->setEnabled(false);
    cmdDelete->setEnabled(false);
    cmdStopAddThumbnails->hide();
    cmdUp->setEnabled(false);
    cmdDown->setEnabled(false);

    dirTree = new LTDirTree(client_);
    dirTree->setObjectName(QStringLiteral("LTDirTree"));
    {
        // A copy of the application's font, changed only in size; 8.25 points are 11 pixels at 96
        // dpi (8.25 * 96 / 72).
        QFont f = QApplication::font();
        f.setPointSizeF(8.25);
        dirTree->setFont(f);
    }

    lvCategories = new CategoryListView(client_);
    lvCategories->setObjectName(QStringLiteral("lvCategories"));
    lvCategories->setAccessibleName(QStringLiteral("Categories"));
    // Starts hidden, in step with Browse System being the checked mode in setupMenus.
    lvCategories->hide();

    imgSplitter = new SplitterHandle(Qt::Vertical, client_);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    picSplitter = new QWidget(client_);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    // A plain child widget paints no background of its own; without this the grey set below would
    // not show.
    picSplitter->setAutoFillBackground(true);
    {
        QPalette pal = picSplitter->palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        picSplitter->setPalette(pal);
    }
    picSplitter->hide();

    lblTitle = new ElidedLabel(QStringLiteral("Contents of:"), client_);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblTitle->setAccessibleDescription(QStringLiteral("Folder shown"));
    {
        QFont f = QApplication::font();
        f.setPointSizeF(9.75);
        lblTitle->setFont(f);
    }

    lvFiles = new FileListView(client_);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setAccessibleName(QStringLiteral("Files"));
    // Set before the columns are sized below: the header has no sections until it has a model.
    lvFiles->setModel(fileModel);
    // A tree view used as a flat table: no branch marks, nothing to expand, and a click selects
    // the whole row.
    lvFiles->setRootIsDecorated(false);
    lvFiles->setItemsExpandable(false);
    // Lets the view measure one row and use its height for all, so every row must need the same
    // height.
    lvFiles->setUniformRowHeights(true);
    lvFiles->setAllColumnsShowFocus(true);
    lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    lvFiles->setSortingEnabled(false);
    lvFiles->setDragEnabled(true);
    lvFiles->setDragDropMode(QAbstractItemView::DragOnly);
    // Otherwise the header would stretch the last column over the rest of the width and override
    // the size given below.
    lvFiles->header()->setStretchLastSection(false);
    // Each column 1440 twips wide, the date column as wide as the desktop's
    // date and time format needs, and the name column widened by the
    // thumbnails' width while they are shown, so neither text is clipped.
    for (int c = 0; c < 3; ++c)
        lvFiles->header()->resizeSection(c, twipsToPixels(1440));
    {
        // Two-digit day, month, hour, minute and second make the sample a long one, and it goes
        // through FileListModel's own formatter instead of a format written here.
        const QString sample =
            FileListModel::dateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)).toSecsSinceEpoch());
        const int needed = lvFiles->fontMetrics().horizontalAdvance(sample) + 16;
        lvFiles->header()->resizeSection(2, qMax(twipsToPixels(1440), needed));
    }

    imgSplitterH = new SplitterHandle(Qt::Horizontal, client_);
    imgSplitterH->setObjectName(QStringLiteral("imgSplitterH"));
    picSplitterH = new QWidget(client_);
    picSplitterH->setObjectName(QStringLiteral("picSplitterH"));
    picSplitterH->setAutoFillBackground(true);
    // Copies the grey from picSplitter, so that palette must be set before this.
    picSplitterH->setPalette(picSplitter->palette());
    picSplitterH->hide();

    imgImage = new PreviewPane(decoder, client_);
    imgImage->setObjectName(QStringLiteral("imgImage"));

    StatusBar = new QStatusBar(client_);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    panel1 = new QLabel(StatusBar);
    panel1->setObjectName(QStringLiteral("panel1"));
    // The panels' texts are their accessible names; their roles, descriptions.
    panel1->setAccessibleDescription(QStringLiteral("File count"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel1->setMinimumWidth(twipsToPixels(1800));
    panel2 = new QLabel(QStringLiteral("All Supported Formats "), StatusBar);
    panel2->setObjectName(QStringLiteral("panel2"));
    panel2->setAccessibleDescription(QStringLiteral("File types shown"));
    panel2->setToolTip(QStringLiteral("Click to choose the file types shown"));
    panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel2->setCursor(Qt::PointingHandCursor);
    // panel1 has stretch 0 and keeps to its own width, at least 1800 twips; panel2 with stretch 1
    // takes the rest.
    StatusBar->addWidget(panel1);
    StatusBar->addWidget(panel2, 1);
    // A thumbnail build's progress, at the bar's right end while it runs.
    prgThumbnails = new QProgressBar(StatusBar);
    prgThumbnails->setObjectName(QStringLiteral("prgThumbnails"));
    prgThumbnails->setAccessibleName(QStringLiteral("Thumbnails made"));
    // %v is the value and %m the maximum: at 3 out of 12 the bar reads "3 of 12".
    prgThumbnails->setFormat(QStringLiteral("%v of %m"));
    prgThumbnails->setTextVisible(true);
    prgThumbnails->setMaximumWidth(160);
    StatusBar->addPermanentWidget(prgThumbnails);
    prgThumbnails->hide();

    // Widgets raise in creation order; keep the drag bars over the panes.
    picSplitter->raise();
    picSplitterH->raise();
}

QMenu* MainWindowUi::addMenu(QMainWindow& window, const char* name, const QString& caption)
{
    QMenu* m = window.menuBar()->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
}

// Without a shortcut the action is left as menu->addAction made it. With one, WindowShortcut lets
// the key work wherever the focus is in the window, so a key must belong to one action only: given
// to two, it is ambiguous and triggers neither.
QAction* MainWindowUi::addItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}

void MainWindowUi::addSeparator(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

void MainWindowUi::setupMenus(QMainWindow& window)
{
    mnuFile = addMenu(window, "mnuFile", QStringLiteral("&File"));
    mnuFile_Save = addItem(mnuFile, "mnuFile_Save", QStringLiteral("&Save Categories"));
    addSeparator(mnuFile, "mnuFile_Bar1");
    mnuFile_Close = addItem(mnuFile, "mnuFile_Close", QStringLiteral("&Close"));

    mnuEdit = addMenu(window, "mnuEdit", QStringLiteral("&Edit"));
    mnuEdit_CutClipboard = addItem(mnuEdit, "mnuEdit_CutClipboard", QStringLiteral("Cu&t To Clipboard"),
                                   QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEdit_CopyClipboard = addItem(mnuEdit, "mnuEdit_CopyClipboard", QStringLiteral("&Copy To Clipboard"),
                                    QKeySequence(Qt::CTRL | Qt::Key_C));
    addSeparator(mnuEdit, "mnuEdit_Bar1");
    mnuEdit_MoveTo = addItem(mnuEdit, "mnuEdit_MoveTo", QStringLiteral("Mo&ve To..."));
    mnuEdit_CopyTo = addItem(mnuEdit, "mnuEdit_CopyTo", QStringLiteral("Co&py To..."));
    addSeparator(mnuEdit, "mnuEdit_Bar2");
    mnuEdit_Delete = addItem(mnuEdit, "mnuEdit_Delete", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    addSeparator(mnuEdit, "mnuEdit_Bar3");
    mnuEditRefresh = addItem(mnuEdit, "mnuEditRefresh", QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5));

    mnuFileTypes = addMenu(window, "mnuFileTypes", QStringLiteral("File &Types"));
    // The items are made from kFileTypes, so their order comes from there. Each carries its type
    // as an int in data(), and the same int is its index in fileTypeItems, which must be large
    // enough for the highest value.
    for (FileType type : kFileTypes) {
        QAction* item = addItem(mnuFileTypes, FileTypeFilter::objectName(type).toLatin1().constData(),
                                FileTypeFilter::caption(type));
        item->setData(int(type));
        fileTypeItems[int(type)] = item;
    }
    // Second names for actions made in the loop, not new items; each of these types must be in
    // kFileTypes for its pointer to be set.
    mnuFileTypes_BMP = fileTypeItems[int(FileType::Bmp)];
    mnuFileTypes_GIF = fileTypeItems[int(FileType::Gif)];
    mnuFileTypes_JPG = fileTypeItems[int(FileType::Jpg)];
    mnuFileTypes_ICO = fileTypeItems[int(FileType::Ico)];
    mnuFileTypes_WMF = fileTypeItems[int(FileType::Wmf)];
    mnuFileTypes_PNG = fileTypeItems[int(FileType::Png)];
    mnuFileTypes_WEBP = fileTypeItems[int(FileType::Webp)];
    addSeparator(mnuFileTypes, "mnuFileTypes_Bar1");
    mnuFileTypes_All = addItem(mnuFileTypes, "mnuFileTypes_All", QStringLiteral("&All Supported"));
    for (QAction* a : mnuFileTypes->actions())
        if (!a->isSeparator())
            a->setCheckable(true);
    // The start state is All alone, in step with the text panel2 starts with. No action group is
    // involved, so checking a type does not clear All by itself.
    mnuFileTypes_All->setChecked(true);

    mnuTools = addMenu(window, "mnuTools", QStringLiteral("&Tools"));
    mnuTools_EditCategories = addItem(mnuTools, "mnuTools_EditCategories", QStringLiteral("&Add/Edit Categories"));
    addSeparator(mnuTools, "mnuTools_Bar1");
    mnuTools_AddThumbnails = addItem(mnuTools, "mnuTools_AddThumbnails", QStringLiteral("Add &Thumbnails"));
    mnuTools_Slideshow = addItem(mnuTools, "mnuTools_Slideshow", QStringLiteral("S&lideshow"));
    addSeparator(mnuTools, "mnuTools_Bar2");
    mnuTools_Updates = addItem(mnuTools, "mnuTools_Updates", QStringLiteral("Check For &Browser Updates"));
    mnuTools_Categories = addItem(mnuTools, "mnuTools_Categories", QStringLiteral("Check For New &Categories"));
    addSeparator(mnuTools, "mnuTools_Bar3");
    mnuTools_Rotate = addItem(mnuTools, "mnuTools_Rotate", QStringLiteral("Use As &Rotating Background..."));
    mnuTools_NextBackground = addItem(mnuTools, "mnuTools_NextBackground", QStringLiteral("&Next Background"));
    mnuTools_PreviousBackground =
        addItem(mnuTools, "mnuTools_PreviousBackground", QStringLiteral("&Previous Background"));
    mnuTools_StopRotating = addItem(mnuTools, "mnuTools_StopRotating", QStringLiteral("&Stop Rotating"));
    // A category's pop-up: the same rotation, for the category under the pointer.
    mnuCategoryPopUp = new QMenu(QStringLiteral("CategoryPopUp"), &window);
    mnuCategoryPopUp->setObjectName(QStringLiteral("mnuCategoryPopUp"));
    mnuCategoryPopUp_Rotate =
        addItem(mnuCategoryPopUp, "mnuCategoryPopUp_Rotate", QStringLiteral("Use As &Rotating Background..."));

    mnuOptions = addMenu(window, "mnuOptions", QStringLiteral("&Options"));
    mnuMode_BrowseSys = addItem(mnuOptions, "mnuMode_BrowseSys", QStringLiteral("Browse &System"));
    mnuMode_BrowseCat = addItem(mnuOptions, "mnuMode_BrowseCat", QStringLiteral("Browse &Categories"));
    // No action group ties these two together: checking one leaves the other as it is, so code
    // that changes the mode must set both.
    mnuMode_BrowseSys->setCheckable(true);
    mnuMode_BrowseCat->setCheckable(true);
    mnuMode_BrowseSys->setChecked(true);
    addSeparator(mnuOptions, "mnuOptions_Bar1");
    mnuOptions_Settings = addItem(mnuOptions, "mnuOptions_Settings", QStringLiteral("&Settings"));

    mnuHelp = addMenu(window, "mnuHelp", QStringLiteral("&Help"));
    mnuHelp_Help = addItem(mnuHelp, "mnuHelp_Help", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1));
    addSeparator(mnuHelp, "mnuHelp_Bar1");
    mnuHelp_MarrowfenHomePage = addItem(mnuHelp, "mnuHelp_MarrowfenHomePage", QStringLiteral("&Marrowfen Home Page"));
    mnuHelp_LHomePage = addItem(mnuHelp, "mnuHelp_LHomePage", QStringLiteral("&Hallowick Home Page"));
    addSeparator(mnuHelp, "mnuHelp_Bar2");
    mnuHelp_About = addItem(mnuHelp, "mnuHelp_About", QStringLiteral("About The Browser"));
    // File Types and Tools share their access key.
    new MenuBarMnemonics(window.menuBar());

    // The two pop-up menus are not in the bar.
    mnuDirPopUp = new QMenu(QStringLiteral("DirPopUp"), &window);
    // The title given above is an internal name; the accessible name gives assistive tools
    // something readable instead.
    mnuDirPopUp->setObjectName(QStringLiteral("mnuDirPopUp"));
    mnuDirPopUp->setAccessibleName(QStringLiteral("Folder commands"));
    mnuDirPopUp_Create = addItem(mnuDirPopUp, "mnuDirPopUp_Create", QStringLiteral("&Create New Dir"));
    mnuDirPopUp_Rename = addItem(mnuDirPopUp, "mnuDirPopUp_Rename", QStringLiteral("&Rename"));
    mnuDirPopUp_Delete = addItem(mnuDirPopUp, "mnuDirPopUp_Delete", QStringLiteral("&Delete"));

    mnuFilePopUp = new QMenu(QStringLiteral("FilePopUp"), &window);
    mnuFilePopUp->setObjectName(QStringLiteral("mnuFilePopUp"));
    mnuFilePopUp->setAccessibleName(QStringLiteral("File commands"));
    mnuFilePopUp_Show = addItem(mnuFilePopUp, "mnuFilePopUp_Show", QStringLiteral("&Show In Seperate Window"));
    addSeparator(mnuFilePopUp, "mnuFilePopUp_Bar1");
    // Cut, Copy and Delete repeat commands of the Edit menu but carry no shortcut here: a second
    // action with Ctrl+X in this window would make the key ambiguous.
    mnuFilePopUp_Cut = addItem(mnuFilePopUp, "mnuFilePopUp_Cut", QStringLiteral("Cu&t To Clipboard"));
    mnuFilePopUp_Copy = addItem(mnuFilePopUp, "mnuFilePopUp_Copy", QStringLiteral("&Copy To Clipboard"));
    addSeparator(mnuFilePopUp, "mnuFilePopUp_Bar2");
    mnuFilePopUp_Delete = addItem(mnuFilePopUp, "mnuFilePopUp_Delete", QStringLiteral("&Delete"));
    addSeparator(mnuFilePopUp, "mnuFilePopUp_Bar3");
    // Within this menu each access key is used once: Copy has C, so Copy To takes O.
    mnuFilePopUp_CopyTo = addItem(mnuFilePopUp, "mnuFilePopUp_CopyTo", QStringLiteral("C&opy To..."));
    mnuFilePopUp_MoveTo = addItem(mnuFilePopUp, "mnuFilePopUp_MoveTo", QStringLiteral("&Move To..."));
    addSeparator(mnuFilePopUp, "mnuFilePopUp_Bar4");
    mnuFilePopUp_Background =
        addItem(mnuFilePopUp, "mnuFilePopUp_Background", QStringLiteral("Set As Desktop &Background"));
    mnuFilePopUp_BackgroundDialog =
        addItem(mnuFilePopUp, "mnuFilePopUp_BackgroundDialog", QStringLiteral("Set As Des&ktop Background..."));
}

} // namespace mf
