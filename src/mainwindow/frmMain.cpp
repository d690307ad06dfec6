/*
 * Runs the main window: it connects the controls to the command objects and keeps the folder tree,
 * file list, preview and status bar in step. A folder chosen in the tree reaches DirChange, which
 * calls LoadFiles; the listing comes back in a callback that fills File1 and fileModel_ with the
 * same files in the same order. Previews start in PreviewFile and end in previewLoaded. The layout
 * is kept in twips in geo_, barV_ and barH_ and becomes pixels when widgets are placed. Form_Load
 * restores the saved state after construction, and Form_Unload writes it back once at closing.
 */
#include "mainwindow/frmMain.h"

#include "browser/CategoryListView.h"
#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "browser/SortHeader.h"
#include "browser/SplitterHandle.h"
#include "decoder/Decoder.h"
#include "thumbnails/ThumbnailBuilder.h"

#include "backgrounds/RotationCommands.h"
#include "categories/CategoriesFile.h"
#include "categories/CategoryCommands.h"
#include "core/AppPaths.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/Twips.h"
#include "dialogs/frmSettings.h"
#include "fileops/FileCommands.h"
#include "fileops/NameEditDelegate.h"
#include "ui/ButtonPictures.h"
#include "ui/Desktop.h"
#include "ui/ElidedLabel.h"
#include "ui/FolderPicker.h"
#include "ui/MenuBarMnemonics.h"
#include "ui/Messages.h"
#include "ui/OpenDocument.h"
#include "ui/PopupOwnerAccessible.h"
#include "ui/TextFit.h"
#include "ui/frmAbout.h"
#include "viewer/ViewerCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <utility>

namespace mf {

namespace {

// A folder read for longer than this says so in the status bar.
constexpr int kListingShownAfterMs = 250;

// Conversion to pixels is left to this last step, so the rounding of a placed widget is not read
// back into the twips layout.
QRect px(const TwipsRect& r)
{
    return twipsToPixels(r.left, r.top, r.width, r.height);
}

} // namespace

// The order of the steps matters. The model must exist before setupUi hands it to the list, and
// the command objects must exist before wireCommands, which connects to them and asks rotation_
// for its state.
frmMain::frmMain(Messages& messages, Desktop& desktop, SettingsStore& settings, FolderPicker& picker,
                 const Decoder& decoder, QWidget* parent)
    : QMainWindow(parent), messages_(messages), desktop_(desktop), settings_(settings), picker_(picker),
      decoder_(decoder)
{
    setObjectName(QStringLiteral("frmMain"));
    // Screen readers find the two pop-up menus under this window while they are open.
    setProperty("mfListsPopUps", true);
    PopupOwnerAccessible::installFactory();
    setWindowTitle(QStringLiteral("The Marrowfen Browser"));
    setWindowIcon(ButtonPictures::windowIcon());
    // Closing leaves the object alive, so its owner decides when it is destroyed and may still use
    // it after the close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    fileModel_ = new FileListModel(this);
    setupUi(*this, fileModel_, decoder_);
    // LoadFiles starts this timer and the listing's callback stops it. A folder read in 100 ms
    // never shows the notice; one that takes 400 ms shows it for about the last 150 ms.
    listingShown_.setSingleShot(true);
    listingShown_.setInterval(kListingShownAfterMs);
    connect(&listingShown_, &QTimer::timeout, this, [this] {
        // The old text is kept so that the listing's callback can put it back. Without it, a
        // reload that passes no callback of its own would leave "Reading..." standing.
        countBeforeListing_ = panel1->text();
        panel1->setText(QStringLiteral("Reading..."));
    });
    dirTree->setServices(&messages_, &desktop_);
    // The window follows the keys and clicks on its list, panels and client area.
    for (QObject* watched : {static_cast<QObject*>(lvFiles->viewport()), static_cast<QObject*>(panel1),
                             static_cast<QObject*>(panel2), static_cast<QObject*>(client_)})
        watched->installEventFilter(this);
    // Gives the controls a place from geo_ as it was initialised, before the first resize event
    // lays them out for the real client size.
    applyGeometry();

    thumbnails_ = std::make_unique<ThumbnailBuilder>(*this, *this, *this, decoder_);
    // The first callback hands over the rows as they stand when it is called, not a copy from this
    // moment; the second brings the differences back to the list.
    updates_ = std::make_unique<FolderUpdates>([this] { return fileModel_->rows(); },
                                               [this](FolderChanges&& changes) { applyFolderChanges(changes); });
    // setBuilding pauses the folder updates when a build starts but does not resume them when it
    // ends. This connection does, so without it the list would stop following the folder after a
    // build.
    connect(thumbnails_.get(), &ThumbnailBuilder::finished, this, &frmMain::pauseFolderUpdatesWhileBusy);
    // A folder made, renamed or removed in the folder shown reaches the tree too.
    // The folder shown went away (or its mount): its rows go with it.
    connect(updates_.get(), &FolderUpdates::unreadable, this, [this] { LoadFiles(); });
    connect(&updates_->watcher(), &FolderWatch::changed, this,
            [this] { dirTree->folderModel()->refreshLater(File1.Path()); });
    fileCommands_ = std::make_unique<FileCommands>(*this, *this, decoder_);
    categoryCommands_ = std::make_unique<CategoryCommands>(*this, *this);
    rotation_ =
        std::make_unique<RotationCommands>(QCoreApplication::applicationFilePath(), messages_, desktop_, settings_);
    viewerCommands_ = std::make_unique<ViewerCommands>(*this, *this, decoder_);
    sortHeader_ = new SortHeader(*lvFiles->header());
    // Must follow the creation of viewerCommands_ and sortHeader_, since useOrder calls both. No
    // files are listed yet, so it sets the order in which later listings come.
    useOrder(storedOrder());
    installNameEditor();
    wireCommands();

    // The designed client area, 6195 x 7095 twips, below the menu bar.
    const QSize client = twipsToPixels(6195, 7095);
    // The designed size covers the client area alone, so the menu bar's height is added; otherwise
    // the bar would take its room from the controls.
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
    setMinimumSize(twipsToPixels(kMinOuterWidth, kMinOuterHeight));
}

// Defined here, where the command classes are complete types: unique_ptr needs that to delete what
// it holds, and a header with forward declarations alone would not do.
frmMain::~frmMain() = default;

// Meant to run once, from the constructor. A second run would double the connections, and one
// click would then carry out its command twice.
void frmMain::wireCommands()
{
    connect(lvFiles, &FileListView::filesMovedAway, this, [this] { LoadFiles(); });
    connect(sortHeader_, &SortHeader::chosen, this, &frmMain::chooseOrder);
    connect(fileModel_, &FileListModel::imageListChanged, this, [this](const ImageList* list) {
        // The name column is 1440 twips wide plus room for the thumbnail. An image 96 pixels wide
        // adds 96 + 8 = 104 pixels; with no image list nothing is added and the icon size is
        // reset.
        const int icon = list ? list->imageSize().width() + 8 : 0;
        lvFiles->setIconSize(list ? list->imageSize() : QSize());
        lvFiles->header()->resizeSection(0, twipsToPixels(1440) + icon);
    });
    // The button and the menu item both go through close(), so closeEvent saves the settings and
    // categories whichever is used.
    connect(cmdExit, &QToolButton::clicked, this, &QWidget::close);
    connect(mnuFile_Close, &QAction::triggered, this, &QWidget::close);
    connect(mnuFile_Save, &QAction::triggered, this, [this] { SaveCategories(); });

    // Browsing.
    connect(dirTree, &LTDirTree::change, this, &frmMain::DirChange);
    connect(dirTree, &LTDirTree::mouseButton, this, &frmMain::LTDirTree_MouseButton);
    connect(lvFiles, &QAbstractItemView::clicked, this, [this](const QModelIndex&) { PreviewFile(); });
    // Moving through the list with the keyboard previews as a click does;
    // mouse presses preview on their click, the program's own moves where
    // they say so.
    connect(lvFiles, &FileListView::currentMovedByKey, this, [this] {
        if (!settingCurrent_)
            PreviewFile();
    });
    connect(cmdUp, &QToolButton::clicked, this, &frmMain::cmdUp_Click);
    connect(cmdDown, &QToolButton::clicked, this, &frmMain::cmdDown_Click);
    // One connection on the menu serves its items; the handler tells them apart by the action it
    // is given.
    connect(mnuFileTypes, &QMenu::triggered, this, &frmMain::mnuFileTypes_Click);
    connect(mnuEditRefresh, &QAction::triggered, this, &frmMain::mnuEditRefresh_Click);
    // Both bars share the same three handlers. The flag is true for the vertical bar, which moves
    // left and right, and false for the horizontal one, which moves up and down.
    connect(imgSplitter, &SplitterHandle::pressed, this, [this] { splitterPressed(true); });
    connect(imgSplitter, &SplitterHandle::moved, this, [this](const QPoint& p) { splitterMoved(true, p); });
    connect(imgSplitter, &SplitterHandle::released, this, [this] { splitterReleased(true); });
    connect(imgSplitterH, &SplitterHandle::pressed, this, [this] { splitterPressed(false); });
    connect(imgSplitterH, &SplitterHandle::moved, this, [this](const QPoint& p) { splitterMoved(false, p); });
    connect(imgSplitterH, &SplitterHandle::released, this, [this] { splitterReleased(false); });

    // Thumbnails.
    connect(cmdAddThumbnails, &QToolButton::clicked, this, [this] { thumbnails_->AddThumbnailsCommand(); });
    connect(mnuTools_AddThumbnails, &QAction::triggered, this, [this] { thumbnails_->AddThumbnailsCommand(); });
    connect(cmdStopAddThumbnails, &QToolButton::clicked, this, [this] { thumbnails_->StopCommand(); });

    // File operations.
    connect(cmdDelete, &QToolButton::clicked, this, [this] { fileCommands_->Delete(); });
    connect(mnuEdit_Delete, &QAction::triggered, this, [this] { fileCommands_->Delete(); });
    connect(mnuFilePopUp_Delete, &QAction::triggered, this, [this] { fileCommands_->Delete(); });
    connect(mnuEdit_MoveTo, &QAction::triggered, this, [this] { fileCommands_->MoveTo(); });
    connect(mnuFilePopUp_MoveTo, &QAction::triggered, this, [this] { fileCommands_->MoveTo(); });
    connect(mnuFilePopUp_Background, &QAction::triggered, this, [this] {
        // currentRow is -1 when the list has no current file. Without this test the folder alone
        // could be passed on as if it were a picture.
        if (currentRow() >= 0)
            setAsBackground(CurrentDir + currentText(), this);
    });
    connect(mnuFilePopUp_BackgroundDialog, &QAction::triggered, this, [this] {
        if (currentRow() >= 0)
            WallpaperCommand::runDialog(CurrentDir + currentText(), desktop_, messages_, settings_, decoder_, this);
    });
    connect(mnuEdit_CopyTo, &QAction::triggered, this, [this] { fileCommands_->CopyTo(); });
    connect(mnuFilePopUp_CopyTo, &QAction::triggered, this, [this] { fileCommands_->CopyTo(); });
    connect(mnuEdit_CutClipboard, &QAction::triggered, this, [this] { fileCommands_->CutToClipboard(); });
    connect(mnuFilePopUp_Cut, &QAction::triggered, this, [this] { fileCommands_->CutToClipboard(); });
    connect(mnuEdit_CopyClipboard, &QAction::triggered, this, [this] { fileCommands_->CopyToClipboard(); });
    connect(mnuFilePopUp_Copy, &QAction::triggered, this, [this] { fileCommands_->CopyToClipboard(); });
    // The folder pop-up acts on the tree's current folder.
    connect(mnuDirPopUp_Create, &QAction::triggered, this, [this] { dirTree->createFolder(dirTree->path()); });
    connect(mnuDirPopUp_Rename, &QAction::triggered, this, [this] { dirTree->renameFolder(dirTree->path()); });
    connect(mnuDirPopUp_Delete, &QAction::triggered, this, [this] { dirTree->deleteFolder(dirTree->path()); });

    // Categories.
    connect(mnuMode_BrowseSys, &QAction::triggered, this, [this] { categoryCommands_->BrowseSys(); });
    connect(mnuMode_BrowseCat, &QAction::triggered, this, [this] { categoryCommands_->BrowseCat(); });
    connect(lvCategories, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { categoryCommands_->CategoryClick(lvCategories->row(item)); });
    // Moving through the categories with the keyboard chooses them as a click does.
    connect(lvCategories, &CategoryListView::currentMovedByKey, this,
            [this](int row) { categoryCommands_->CategoryClick(row); });
    connect(mnuTools_EditCategories, &QAction::triggered, this, [this] { categoryCommands_->EditCategories(); });
    // categories_ can be longer than the list, because showCategories may show fewer. Cutting it
    // to the shown count keeps the list's row numbers valid as indexes into what is passed. With
    // no category chosen, currentRow is -1.
    auto rotate = [this] {
        rotation_->useAsRotating(categories_.mid(0, shownCategoryCount()), lvCategories->currentRow(), this);
    };
    connect(mnuTools_Rotate, &QAction::triggered, this, rotate);
    connect(mnuCategoryPopUp_Rotate, &QAction::triggered, this, rotate);
    connect(mnuTools_NextBackground, &QAction::triggered, this, [this] { rotation_->next(this); });
    connect(mnuTools_PreviousBackground, &QAction::triggered, this, [this] { rotation_->previous(this); });
    connect(mnuTools_StopRotating, &QAction::triggered, this, [this] { rotation_->stop(this); });
    // Next, Previous and Stop act on a rotation set up: looked at again when
    // the menu opens (the timer's runs and other windows share the settings)
    // and when a command has ended (the dialog's Start, Stop).
    updateRotationItems();
    connect(mnuTools, &QMenu::aboutToShow, this, &frmMain::updateRotationItems);
    connect(rotation_.get(), &RotationCommands::finished, this, &frmMain::updateRotationItems);
    lvCategories->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvCategories, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = lvCategories->itemAt(at)) {
            // The clicked category is made current before the menu opens, because the menu's
            // Rotate item works on the list's current row. A click on empty space finds no item
            // and opens no menu.
            lvCategories->setCurrentItem(item);
            mnuCategoryPopUp->popup(lvCategories->viewport()->mapToGlobal(at));
        }
    });

    // Viewer.
    connect(cmdView, &QToolButton::clicked, this, [this] { viewerCommands_->View(); });
    connect(imgImage, &PreviewPane::loaded, this, &frmMain::previewLoaded);
    connect(imgImage, &PreviewPane::doubleClicked, this, [this] { viewerCommands_->View(); });
    connect(mnuFilePopUp_Show, &QAction::triggered, this, [this] { viewerCommands_->Show(); });
    connect(mnuTools_Slideshow, &QAction::triggered, this, [this] { viewerCommands_->Slideshow(); });

    // Settings, help and links.
    connect(cmdConfigureThumbnails, &QToolButton::clicked, this,
            [this] { showSettings(this, messages_, desktop_, settings_); });
    connect(mnuOptions_Settings, &QAction::triggered, this,
            [this] { showSettings(this, messages_, desktop_, settings_); });
    connect(cmdHelp, &QToolButton::clicked, this, [this] { openLink(desktop_, Link::Help); });
    connect(mnuHelp_Help, &QAction::triggered, this, [this] { openLink(desktop_, Link::Help); });
    connect(mnuHelp_MarrowfenHomePage, &QAction::triggered, this, [this] { openLink(desktop_, Link::MarrowfenHome); });
    connect(mnuHelp_LHomePage, &QAction::triggered, this, [this] { openLink(desktop_, Link::MakerHome); });
    connect(mnuTools_Updates, &QAction::triggered, this, [this] { openLink(desktop_, Link::Updates); });
    connect(mnuTools_Categories, &QAction::triggered, this, [this] { openLink(desktop_, Link::NewCategories); });
    connect(mnuHelp_About, &QAction::triggered, this, [this] { showAbout(this, desktop_); });
}

// The list's in-place rename: the file commands decide, the row shows the result.
void frmMain::installNameEditor()
{
    // The three callbacks follow one edit: before it begins, when the new text is entered, and
    // when the row is updated. The second can refuse the name through `cancel`. The row receives
    // what nameAfterEdit returns, not the text as typed.
    nameEditor_ = new NameEditDelegate(
        [this](int) {
            bool cancel = false;
            fileCommands_->BeforeLabelEdit(cancel);
        },
        [this](int, const QString& text, bool& cancel) { fileCommands_->AfterLabelEdit(cancel, text); },
        [this](int row, const QString& text) { fileModel_->setRowName(row, fileCommands_->nameAfterEdit(text)); },
        lvFiles);
    // The file's name stands in column 0; the other columns keep the list's ordinary delegate.
    lvFiles->setItemDelegateForColumn(0, nameEditor_);
}

// ---- Start and stop ---------------------------------------------------------

void frmMain::Form_Load()
{
    // The window rectangle, as one move. The defaults of Left and Top centre
    // the window as designed.
    {
        // Half the screen less half the window gives the default corner. On a screen 28800 twips
        // wide, a window of 6195 starts at 14400 - 3097.5 = 11302.5.
        const QSizeF screen(desktop_.screenSizeTwips());
        const QRectF designed = outerRectTwips();
        const QPointF centred(screen.width() / 2 - designed.width() / 2, screen.height() / 2 - designed.height() / 2);
        if (const auto outer = settings_.mainWindowRect(centred)) {
            // Kept as well as applied. Before the window is shown its frame has no known size, so
            // showEvent compares the result with this request and corrects it.
            requestedOuter_ = *outer;
            applyOuterRect(requestedOuter_);
        }
    }
    // The drag bars.
    if (const auto x = settings_.splitter())
        setSplitterLeft(*x);
    if (const auto y = settings_.splitterH())
        setSplitterHTop(*y);
    // The last folder, looked up off the window's thread (its mount may be
    // away); the tree's change notification lists it.
    dirTree->setPathLater(settings_.lastDir(AppPaths::firstStartDir()));
    // The first start writes the default categories.
    if (settings_.firstStart())
        CreateDefaultCategories();
    // The categories the file holds, into the list.
    LoadCategories();
}

// A close is never refused here. The state is saved first; then, if endsProgram_ is set, the event
// loop is told to end with code 0.
void frmMain::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
    if (endsProgram_)
        QCoreApplication::exit(0);
}

void frmMain::Form_Unload()
{
    // A window can receive more than one close event. The flag makes the later ones do nothing, so
    // the saved rectangle and categories come from the first.
    if (unloaded_)
        return;
    unloaded_ = true;
    // The thumbnail build is stopped before anything is saved, since it works on this window's
    // rows and buttons.
    thumbnails_->cancel();
    // A maximised or minimised window keeps the rectangle it is restored to,
    // so the next start opens at a normal size.
    QRectF outer = outerRectTwips();
    if ((isMaximized() || isMinimized() || isFullScreen()) && normalGeometry().isValid()) {
        const QRect n = normalGeometry();
        // normalGeometry leaves out the window frame, while the saved rectangle includes it, so
        // the present margins are added back. With the frame's top at 0 and the client's top at
        // 30, the top margin is 30 pixels.
        const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        const QRect o = n.marginsAdded(frame);
        outer = QRectF(o.x() * double(kTwipsPerPixel), o.y() * double(kTwipsPerPixel),
                       o.width() * double(kTwipsPerPixel), o.height() * double(kTwipsPerPixel));
    }
    settings_.setMainWindowRect(outer);
    // The bars' own positions are saved, not those in geo_. Form_Load passes them back to
    // setSplitterLeft and setSplitterHTop.
    settings_.setSplitter(barV_.left);
    settings_.setSplitterH(barH_.top);
    settings_.setLastDir(dirTree->path());
    SaveCategories();
}

// ---- Categories file ----------------------------------------------------------

void frmMain::LoadCategories()
{
    // Appends to what is already there and does not clear it, so a second call would list the
    // categories twice. The array and the list grow together, which keeps a list row usable as an
    // index into categories_.
    CategoryArray read;
    readCategoriesFile(AppPaths::categoriesFile(), read);
    for (const Category& c : read) {
        categories_.append(c);
        lvCategories->addItem(displayName(c.Name));
    }
}

void frmMain::SaveCategories()
{
    // The number passed is the list's, not the array's. With ten categories in categories_ and
    // eight shown, eight is the count given to the writer.
    writeCategoriesFile(AppPaths::categoriesFile(), categories_, lvCategories->count());
}

// The loop stops at the shorter of `count` and the array: asked for 5 with 3 categories, it shows
// 3. SaveCategories and the rotation go by the list's length, so what is shown here also decides
// how many they take.
void frmMain::showCategories(int count)
{
    lvCategories->clear();
    for (int i = 0; i < count && i < categories_.size(); ++i)
        lvCategories->addItem(displayName(categories_[i].Name));
}

int frmMain::shownCategoryCount() const
{
    return lvCategories->count();
}

// Changes the view alone: the two menu marks are set to opposite values, and the tree and the
// category list swap visibility. The file rows are left as they are.
void frmMain::setBrowseMode(BrowseMode mode)
{
    browseMode_ = mode;
    const bool categories = mode == BrowseMode::Categories;
    mnuMode_BrowseCat->setChecked(categories);
    mnuMode_BrowseSys->setChecked(!categories);
    dirTree->setVisible(!categories);
    lvCategories->setVisible(categories);
}

void frmMain::CreateDefaultCategories()
{
    // The first-start flag is cleared only after the file has been written. If writing fails the
    // flag stays, and the next start tries again.
    const CategoryArray defaults = defaultCategories(AppPaths::dataDir());
    if (writeCategoriesFile(AppPaths::categoriesFile(), defaults, int(defaults.size())))
        settings_.setFirstStart(false);
}

// ---- Layout -------------------------------------------------------------------

QRectF frmMain::outerRectTwips() const
{
    // A window not yet shown has no frame to measure, so its plain geometry is used. The same call
    // can therefore give a larger size once the window is visible, which showEvent allows for.
    const QRect r = isVisible() ? frameGeometry() : geometry();
    return QRectF(r.x() * double(kTwipsPerPixel), r.y() * double(kTwipsPerPixel), r.width() * double(kTwipsPerPixel),
                  r.height() * double(kTwipsPerPixel));
}

QSizeF frmMain::clientSizeTwips() const
{
    return QSizeF(client_->width() * double(kTwipsPerPixel), client_->height() * double(kTwipsPerPixel));
}

// Moves only the bar drawn during a drag. The controls follow when SizeControls next runs, on
// release or on a resize, and reads barV_.left.
void frmMain::setSplitterLeft(double twips)
{
    barV_.left = twips;
    placeBar(picSplitter, barV_);
}

void frmMain::setSplitterHTop(double twips)
{
    barH_.top = twips;
    placeBar(picSplitterH, barH_);
}

void frmMain::placeBar(QWidget* bar, const TwipsRect& r)
{
    bar->setGeometry(px(r));
}

void frmMain::applyOuterRect(const QRectF& outer)
{
    const QRect fg = frameGeometry();
    const QRect g = geometry();
    // Qt's move takes the position of the frame, but resize takes the size without it, so the
    // frame's share is subtracted. An outer width of 500 pixels with 4 pixels of frame asks for
    // 496. Before the first show the difference may be 0.
    const int extraW = fg.width() - g.width();
    const int extraH = fg.height() - g.height();
    move(twipsToPixels(outer.left()), twipsToPixels(outer.top()));
    // The floor of 1 keeps a very small stored rectangle from asking for a zero or negative size.
    resize(qMax(1, twipsToPixels(outer.width()) - extraW), qMax(1, twipsToPixels(outer.height()) - extraH));
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (requestedOuter_.isValid()) {
        const QRectF wanted = requestedOuter_;
        // The request is cleared before it is applied, so it is used once. A later show, after the
        // user has resized the window, does not bring the old rectangle back.
        requestedOuter_ = QRectF();
        // The window now has its frame, so the outer size may exceed the one asked for. Applying
        // the rectangle again, with the frame's size known, corrects that.
        if (outerRectTwips().size() != wanted.size())
            applyOuterRect(wanted);
    }
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

// Called for the window's resize and for the client area's. The main window's layout sets the
// client's size, which can change separately from the window's, and SizeControls needs the
// client's current size.
void frmMain::Form_Resize()
{
    // A minimised window has no useful size to lay out for, and without this return the
    // spring-back below could try to resize it.
    if (isMinimized())
        return;
    const QRectF outer = outerRectTwips();
    if (outer.width() >= kMinOuterWidth && outer.height() >= kMinOuterHeight) {
        // SizeControls takes 16-bit twips, at most 32767. If toInt16 gives no value for either
        // bar, the controls stay where they are.
        const auto x = toInt16(barV_.left);
        const auto y = toInt16(barH_.top);
        if (x && y)
            SizeControls(*x, *y);
        return;
    }
    // Too small: spring back; the new size lays out again.
    const QSize frameExtra = frameGeometry().size() - size();
    // Starts from the present size, so a side that is large enough keeps its length. The limits
    // are for the outer window, so the frame is subtracted: a limit of 400 pixels with 10 of frame
    // gives a client length of 390.
    QSize s = size();
    if (outer.width() < kMinOuterWidth)
        s.setWidth(twipsToPixels(kMinOuterWidth) - frameExtra.width());
    if (outer.height() < kMinOuterHeight)
        s.setHeight(twipsToPixels(kMinOuterHeight) - frameExtra.height());
    resize(s);
}

void frmMain::SizeControls(std::int16_t x, std::int16_t y)
{
    // geo_ must hold the current client size before the free SizeControls works out the
    // rectangles. That call is written with ::mf:: because the plain name would find this member
    // instead.
    geo_.clientWidth = client_->width() * double(kTwipsPerPixel);
    geo_.clientHeight = client_->height() * double(kTwipsPerPixel);
    ::mf::SizeControls(geo_, x, y);
    applyGeometry();
}

// Places widgets from geo_ without working anything out, so geo_ has to be up to date. New bar
// positions go through SizeControls first.
void frmMain::applyGeometry()
{
    ButtonPictures::stretchStrip(*Image2, client_->width());
    imgSplitter->setGeometry(px(geo_.imgSplitter));
    imgSplitterH->setGeometry(px(geo_.imgSplitterH));
    dirTree->setGeometry(px(geo_.tree));
    lvCategories->setGeometry(px(geo_.lvCategories));
    lblTitle->setGeometry(px(geo_.lblTitle));
    lvFiles->setGeometry(px(geo_.lvFiles));
    imgImage->setGeometry(px(geo_.imgImage));
    // The bar is placed from the client's real pixel height, so its lower edge meets the client's
    // exactly: with a client of 473 and a bar of 25, it starts at 448.
    const int sbH = twipsToPixels(geo_.statusBarHeight);
    StatusBar->setGeometry(0, client_->height() - sbH, client_->width(), sbH);
    // The bar is drawn for a smaller font than the desktop's may be: the
    // panels' line fits the bar's height (their widths follow their texts).
    for (QLabel* panel : {panel1, panel2})
        if (panel->contentsRect().height() > 0)
            panel->setFont(
                TextFit::shrunk(QApplication::font(), panel->text(), QWIDGETSIZE_MAX, panel->contentsRect().height()));
}

void frmMain::splitterPressed(bool vertical)
{
    if (vertical) {
        // The drawn bar starts where the handle stands, a third as wide. The whole-number division
        // drops the remainder, so a handle 100 twips wide gives 33. Starting from geo_ also
        // replaces any position left in barV_ that the layout did not use.
        barV_ = {geo_.imgSplitter.left, geo_.imgSplitter.top, double(int(geo_.imgSplitter.width) / 3),
                 geo_.imgSplitter.height};
        placeBar(picSplitter, barV_);
        picSplitter->show();
        // Raised above its siblings; otherwise the tree, list or preview could cover the bar as it
        // is dragged across them.
        picSplitter->raise();
    } else {
        barH_ = {geo_.imgSplitterH.left, geo_.imgSplitterH.top, geo_.imgSplitterH.width,
                 double(int(geo_.imgSplitterH.height) / 2)};
        placeBar(picSplitterH, barH_);
        picSplitterH->show();
        picSplitterH->raise();
    }
    // splitterMoved does nothing until this is set, so a move without a press before it leaves the
    // bars alone.
    splitterMoving_ = true;
}

void frmMain::splitterMoved(bool vertical, const QPoint& pos)
{
    if (!splitterMoving_)
        return;
    // The mouse offset is added to the handle's place in geo_, which stays put until a layout
    // runs, so successive moves do not add up. With 15 twips to a pixel, a handle at 3000 and an
    // offset of 20 pixels give 3300 before clamping. The vertical bar is limited by the outer
    // width, the horizontal one by the client height.
    if (vertical)
        setSplitterLeft(
            clampVerticalSplitter(geo_.imgSplitter.left + pos.x() * double(kTwipsPerPixel), outerRectTwips().width()));
    else
        setSplitterHTop(clampHorizontalSplitter(geo_.imgSplitterH.top + pos.y() * double(kTwipsPerPixel),
                                                clientSizeTwips().height()));
}

void frmMain::splitterReleased(bool vertical)
{
    // Both positions are passed although one bar was dragged, because the layout needs the pair.
    // If either has no 16-bit value the controls do not move, but the drawn bar is still hidden
    // and the drag still ends.
    const auto x = toInt16(barV_.left);
    const auto y = toInt16(barH_.top);
    if (x && y)
        SizeControls(*x, *y);
    (vertical ? picSplitter : picSplitterH)->hide();
    splitterMoving_ = false;
}

// ---- Folder navigation and the file list ------------------------------------

void frmMain::DirChange()
{
    // Callbacks still waiting were queued for an earlier folder. They are dropped here, so they do
    // not search or select among the new folder's rows.
    listed_ = {};
    // The build stops before File1 and CurrentDir turn to the new folder, so it cannot join an old
    // file name to the new path.
    thumbnails_->cancel();
    const QString folder = dirTree->path();
    File1.setPath(folder);
    // File names are appended to this string directly, as in CurrentDir + currentText(), so the
    // path must end with a separator.
    CurrentDir = folder;
    lblTitle->setFullText(QStringLiteral("Contents of: ") + displayName(folder));
    // File commands stay off until a preview has been handled; previewLoaded turns them on again
    // through setFileCommandsEnabled.
    cmdDelete->setEnabled(false);
    cmdView->setEnabled(false);
    mnuEdit_Delete->setEnabled(false);
    mnuEdit_MoveTo->setEnabled(false);
    mnuEdit_CopyTo->setEnabled(false);
    LoadFiles([this] {
        if (File1.ListCount() > 0)
            cmdDown->setEnabled(true);
        panel1->setText(QString::number(File1.ListCount()) + QStringLiteral(" File(s)"));
        if (File1.ListCount() == 0)
            return;
        // This runs inside LoadFiles' callback, which calls pauseFolderUpdatesWhileBusy
        // afterwards. A build started here is therefore already taken into account when that call
        // decides whether updates may resume.
        if (settings_.alwaysLoad()) {
            // The listing has just come: the build need not read the folder again.
            setBuilding(true);
            thumbnails_->AddFiles(ThumbnailBuilder::Listing::JustRead);
        }
    });
}

void frmMain::LoadFiles(std::function<void()> then)
{
    // The old build, pictures, rows and hidden entries go before the new reading starts, so
    // nothing of the former folder stays on show while the listing is under way.
    thumbnails_->cancel();
    fileModel_->setImageList(nullptr);
    fileModel_->clear();
    fileModel_->setFolder(CurrentDir);
    File1.setEntries({});
    // The watch begins before the folder is read, so a change made during the reading falls within
    // it. Updates are paused at once, because there are no rows yet to apply changes to.
    updates_->watch(File1.Path(), File1.wildcard());
    updates_->pause();
    // The folder is read off the window's thread: on a slow mount the window
    // keeps answering, and its rows come when the listing does. A listing
    // that takes long says so in the file count's place.
    listingShown_.start();
    // The call returns before the listing is complete, so `then` is copied into the callback. Code
    // that needs the rows belongs in `then` or in whenListed, not after a call to LoadFiles.
    listing_.list(File1.Path(), File1.wildcard(), [this, then](bool readable, QVector<FileEntry>&& entries) {
        listingShown_.stop();
        if (countBeforeListing_) {
            panel1->setText(*countBeforeListing_);
            countBeforeListing_.reset();
        }
        // File1 is filled first and the rows are built from its entries, so row 3 of the list and
        // entry 3 of File1 are the same file.
        File1.setEntries(std::move(entries));
        if (File1.ListCount() > 0) {
            QVector<FileRow> rows;
            rows.reserve(File1.ListCount());
            for (const FileEntry& e : File1.entries())
                rows.append(FileRow{e, 0});
            fileModel_->setRows(std::move(rows));
            // The first file becomes current without being highlighted, and this move starts no
            // preview.
            setCurrentRow(0, false);
        }
        // Runs before the unreadable-folder notice, because DirChange's callback writes a file
        // count into the same panel and would overwrite it.
        if (then)
            then();
        // Gone, its mount away, or no right to read it: said where the count stands.
        if (!readable && !File1.Path().isEmpty())
            panel1->setText(QStringLiteral("Folder Cannot Be Read"));
        pauseFolderUpdatesWhileBusy();
        // The queue is emptied before its callbacks run. One that calls whenListed again then adds
        // to a fresh queue, not to the one being walked.
        for (const auto& waiting : std::exchange(listed_, {}))
            waiting();
    });
}

void frmMain::pauseFolderUpdatesWhileBusy()
{
    // Listing and building can overlap, and this is called at the end of each. If the listing ends
    // first, the build still holds the updates back; whichever finishes last lets them resume.
    if (listing_.busy() || thumbnails_->isRunning())
        updates_->pause();
    else
        updates_->resume();
}

void frmMain::applyFolderChanges(const FolderChanges& changes)
{
    // The current row, its name and the viewer's file are read before applyChanges, which can
    // shift the rows. If b.png is current and is deleted, the name read later differs from b.png,
    // and that difference is what starts a new preview.
    const int current = currentRow();
    const QString previewed = currentText();
    const QString viewed = viewerCommands_->steppingFrom();
    const bool currentRewritten = std::any_of(changes.changed.begin(), changes.changed.end(),
                                              [current](const auto& c) { return c.first == current; });
    fileModel_->applyChanges(changes);
    // File1 is rebuilt from the rows after the change, which keeps both lists equal in content and
    // order.
    QVector<FileEntry> entries;
    entries.reserve(fileModel_->rows().size());
    for (const FileRow& r : fileModel_->rows())
        entries.append(r.file);
    File1.setEntries(std::move(entries));
    panel1->setText(QString::number(File1.ListCount()) + QStringLiteral(" File(s)"));
    cmdDown->setEnabled(File1.ListCount() > 0);
    // The viewer works with full paths, so the folder is put before each rewritten file's name.
    QStringList rewritten;
    for (const auto& [row, file] : changes.changed)
        rewritten << CurrentDir + file.name;
    viewerCommands_->folderChanged(viewed, rewritten);
    // The preview follows its file rewritten, or the row the list moved to
    // when its file went.
    if (currentRewritten || (currentText() != previewed && currentRow() >= 0))
        PreviewFile();
}

void frmMain::refreshFiles(std::function<void()> then)
{
    // A folder the watch keeps in step needs no second reading: on a large
    // folder that is the build's first tens of milliseconds.
    if (updates_->inStep() && !isListing()) {
        // Here `then` runs before refreshFiles returns; on the other path it runs later, from the
        // listing's callback. Callers must work with either.
        then();
        return;
    }
    // Only File1 takes the new entries. The visible rows stay as they are until the caller
    // replaces them through beginThumbnailRows and showThumbnailRows.
    listing_.list(File1.Path(), File1.wildcard(), [this, then](bool, QVector<FileEntry>&& entries) {
        File1.setEntries(std::move(entries));
        then();
    });
}

// ---- The file order -----------------------------------------------------------

SortOrder frmMain::storedOrder() const
{
    if (const std::optional<SortOrder> order = settings_.fileOrder())
        return *order;
    // Left as it is in the file until an order is chosen.
    std::fprintf(stderr,
                 "marrowfen-browser: the settings file's FileOrder \"%s\" names no order (name, size, date or type, "
                 "then ascending or descending); the files are listed by name.\n",
                 settings_.fileOrderText().toLocal8Bit().constData());
    return SortOrder{};
}

void frmMain::chooseOrder(const SortOrder& order)
{
    // A failed save is reported but does not stop the change: the new order still applies for as
    // long as the window runs.
    if (!settings_.setFileOrder(order))
        std::fprintf(stderr, "marrowfen-browser: the file order could not be saved in the settings file.\n");
    useOrder(order);
}

void frmMain::useOrder(const SortOrder& order)
{
    // The viewer's file, found again in the new order.
    const QString viewed = viewerCommands_->steppingFrom();
    // Later listings and folder changes must arrive in the same order as the rows, so both sources
    // are told before the rows themselves move.
    listing_.setOrder(order);
    updates_->setOrder(order);
    // The hidden list moves as the rows do when it holds the same files
    // (the common case: one sort for both); otherwise it sorts itself.
    const bool corresponds = File1.sameNames(fileModel_->rows(), [](const FileRow& r) { return r.file.name; });
    // The rows move as one layout change: the selection and the current row
    // stay on their files.
    const std::vector<int> moved = fileModel_->setOrder(order);
    // `corresponds` was worked out before the model moved its rows; asked now, it would compare
    // the new order with the old. While thumbnails are being built the model can hold fewer rows
    // than File1 has names, and then the model's permutation would not fit File1.
    if (corresponds)
        File1.reorder(moved);
    else
        File1.sort(fileModel_->order());
    sortHeader_->show(order);
    // Comes after File1 has its new order, with the path noted before the change, so the viewer
    // can find its file's new position.
    viewerCommands_->listReordered(viewed);
    if (lvFiles->currentIndex().isValid())
        lvFiles->scrollTo(lvFiles->currentIndex());
}

void frmMain::AddFiles()
{
    // DirChange tells the builder that the folder has just been read. No such reading comes before
    // this call, so the builder's default applies.
    thumbnails_->AddFiles();
}

void frmMain::mnuFileTypes_Click(QAction* item)
{
    // A null action or a separator carries no file type and must not start a reload.
    if (!item || item->isSeparator())
        return;
    // Each type's action carries its FileType number as data; the "All" item is recognised by its
    // pointer before that data is read.
    fileTypes_ =
        item == mnuFileTypes_All ? fileTypes_.clickedAll() : fileTypes_.clicked(FileType(item->data().toInt()));
    // The menu has toggled the clicked item itself; every item is set anew.
    for (FileType type : kFileTypes)
        fileTypeItems[int(type)]->setChecked(fileTypes_.only() == type);
    mnuFileTypes_All->setChecked(fileTypes_.isAll());
    // The pattern must be set before LoadFiles, which takes the wildcard from File1 for both the
    // watch and the listing.
    File1.setPattern(fileTypes_.pattern());
    panel2->setText(fileTypes_.statusText());
    LoadFiles();
}

// Reads the tree again and repaints the list and status bar. It does not call LoadFiles itself.
void frmMain::mnuEditRefresh_Click()
{
    dirTree->refresh();
    lvFiles->viewport()->update();
    StatusBar->update();
}

void frmMain::StatusBar_PanelClick(int panel)
{
    // eventFilter passes 1 for the count panel and 2 for the file-type panel; a click on the first
    // does nothing.
    if (panel != 2)
        return;
    // The menu's top is put 1700 twips above the status bar, so it opens over the client area,
    // with its left edge in line with the panel's.
    const int top = StatusBar->y() - twipsToPixels(1700);
    mnuFileTypes->popup(client_->mapToGlobal(QPoint(panel2->mapTo(client_, QPoint(0, 0)).x(), top)));
}

void frmMain::LTDirTree_MouseButton(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos)
{
    if (button == Qt::LeftButton) {
        const QString folder = dirTree->folderAt(pos);
        if (folder.isEmpty())
            return;
        // Clicking the folder already shown lists it again through a direct call to DirChange.
        // Another folder goes through setPath, and the tree's change signal then does the listing.
        // A click beside the folders gives an empty path and is ignored.
        if (folder == dirTree->path())
            DirChange();
        else
            dirTree->setPath(folder);
        return;
    }
    mnuDirPopUp->popup(QCursor::pos());
}

// ---- Selection, preview and stepping ------------------------------------------

void frmMain::setFileListPainting(bool enabled)
{
    // Switches painting off for the list and the progress bar together. Each call with false needs
    // a later one with true, or both stay frozen on screen.
    lvFiles->setUpdatesEnabled(enabled);
    prgThumbnails->setUpdatesEnabled(enabled);
}

QSize frmMain::beginThumbnailRows(const QSize& size)
{
    // The model lets go of the image list before the images are cleared, so no row can ask for a
    // picture that has gone.
    fileModel_->setImageList(nullptr);
    imageList_.clear();
    fileModel_->clear();
    // Sharp on a high-density screen: the images hold device pixels.
    const qreal dpr = lvFiles->devicePixelRatioF();
    imageList_.setDevicePixelRatio(dpr);
    // An empty size tells the caller that the image size was refused. The old rows are already
    // cleared by then.
    if (!imageList_.setImageSize(size))
        return {};
    // The caller gets the size in device pixels: 100 x 75 at a ratio of 2 comes back as 200 x 150.
    return imageList_.imageSize() * dpr;
}

int frmMain::addThumbnail(const QImage& image, const QString& source)
{
    return imageList_.add(image, source);
}

void frmMain::showThumbnailRows(const QVector<FileRow>& rows)
{
    // beginThumbnailRows detached the image list, so the first batch attaches it again; later
    // batches find it in place.
    if (!fileModel_->imageList())
        fileModel_->setImageList(&imageList_);
    fileModel_->appendRows(rows);
    // Laid out now rather than on the next turn, so the builder's clock sees
    // what the rows cost and spaces the next ones by it.
    lvFiles->doItemsLayout();
}

void frmMain::setThumbnailRecall(std::function<void(int number, const QString& source)> recall)
{
    // The previous recall is disconnected first, so no more than one answers the image list's
    // requests. An empty function just removes it.
    disconnect(&imageList_, &ImageList::wanted, this, nullptr);
    if (recall)
        connect(&imageList_, &ImageList::wanted, this, std::move(recall));
}

void frmMain::restoreThumbnail(int number, const QImage& image)
{
    // The picture goes back under its old number, so rows that refer to it need no change.
    imageList_.restore(number, image);
}

void frmMain::setBuilding(bool building)
{
    // Updates are paused at the start so that folder changes do not shift rows during the build.
    // Resuming is left to the builder's finished signal.
    if (building)
        updates_->pause();
    cmdAddThumbnails->setVisible(!building);
    cmdStopAddThumbnails->setVisible(building);
    (building ? cmdStopAddThumbnails : cmdAddThumbnails)->raise();
}

void frmMain::showBuildProgress(int done, int total)
{
    // A negative `done` is the signal to hide the bar; `total` is not used then.
    if (done < 0) {
        prgThumbnails->hide();
        return;
    }
    // The range is set before the value because QProgressBar ignores a value outside its range: 30
    // of 50 would be lost if the bar still ran to 20.
    prgThumbnails->setRange(0, total);
    prgThumbnails->setValue(done);
    prgThumbnails->show();
}

Picture frmMain::previewPicture() const
{
    return imgImage->picture();
}

QString frmMain::previewSource() const
{
    return imgImage->sourcePath();
}

int frmMain::showFolder(const QString& folder)
{
    return dirTree->setPath(folder);
}

MsgAnswer frmMain::showMessage(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                               MsgAnswer defaultAnswer)
{
    return messages_.show(this, text, caption, icon, buttons, defaultAnswer);
}

QString frmMain::pickFolder(const QString& caption)
{
    return picker_.pickFolder(this, caption);
}

void frmMain::adoptWindow(QWidget& window)
{
    // The flags are passed again because setParent without them would turn the window into a plain
    // child widget. Qt hides a widget when its parent changes, so it must be shown afterwards.
    // From here on this window owns it and deletes it.
    window.setParent(this, window.windowFlags());
    window.setWindowIcon(windowIcon());
}

void frmMain::popUpHelpMenu(const QPoint& topRight)
{
    // popup takes the top left corner, so the menu's width is subtracted to line up its right
    // edge: a corner at 500 and a width of 180 open it at 320.
    mnuHelp->popup(topRight - QPoint(mnuHelp->sizeHint().width(), 0));
}

int frmMain::currentRow() const
{
    const QModelIndex i = lvFiles->currentIndex();
    // -1 stands for no current file, and callers test for it before they use the row.
    return i.isValid() ? i.row() : -1;
}

QString frmMain::currentText() const
{
    // With no current row this asks the model for the text of row -1, so FileListModel::text has
    // to accept that number.
    return fileModel_->text(currentRow());
}

QStringList frmMain::selectedNames() const
{
    QStringList names;
    // No current row gives an empty list, whatever is selected. A file that is current but not
    // highlighted, as after a new listing, is not included either.
    if (currentRow() < 0)
        return names;
    for (int row = 0; row < fileModel_->rowCount(); ++row)
        if (lvFiles->selectionModel()->isRowSelected(row, QModelIndex()))
            names << fileModel_->text(row);
    return names;
}

void frmMain::removeRow(int row)
{
    fileModel_->removeRowAt(row);
}

bool frmMain::sendKeyToNameEditor(NameEditKey key)
{
    // True means that an open rename editor took the key, so the caller can leave the files alone.
    // With no editor open, or one that is not a line edit, the cast gives null and the answer is
    // false.
    auto* editor = qobject_cast<QLineEdit*>(nameEditor_->openEditor());
    if (!editor)
        return false;
    switch (key) {
    case NameEditKey::Delete:
        // del removes the selected text or, with none selected, the character to the right of the
        // cursor.
        editor->del();
        break;
    case NameEditKey::Cut:
        editor->cut();
        break;
    case NameEditKey::Copy:
        editor->copy();
        break;
    }
    return true;
}

void frmMain::setCurrentRow(int row, bool highlighted)
{
    // Marks the move as the program's own, so the list's keyboard signal does not start a preview.
    // Callers that want one call PreviewFile themselves.
    settingCurrent_ = true;
    const QModelIndex index = fileModel_->index(row, 0);
    // Highlighting clears the selection and selects the whole row. Without it, NoUpdate moves the
    // current item and leaves the selection as it was.
    lvFiles->selectionModel()->setCurrentIndex(index, highlighted ? QItemSelectionModel::ClearAndSelect |
                                                                        QItemSelectionModel::Rows
                                                                  : QItemSelectionModel::NoUpdate);
    if (highlighted)
        lvFiles->scrollTo(index);
    settingCurrent_ = false;
}

void frmMain::removeHighlight()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Deselects the current row alone. It stays current, and other selected rows keep their
    // highlight.
    lvFiles->selectionModel()->select(fileModel_->index(row, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void frmMain::updateRotationItems()
{
    const bool rotating = rotation_->rotationSetUp();
    for (QAction* item : {mnuTools_NextBackground, mnuTools_PreviousBackground, mnuTools_StopRotating})
        item->setEnabled(rotating);
}

void frmMain::setFileCommandsEnabled(bool enabled)
{
    cmdDelete->setEnabled(enabled);
    cmdView->setEnabled(enabled);
    mnuEdit_Delete->setEnabled(enabled);
    mnuEdit_MoveTo->setEnabled(enabled);
    mnuEdit_CopyTo->setEnabled(enabled);
}

void frmMain::PreviewFile()
{
    const QString path = CurrentDir + currentText();
    // The box is given in device pixels so that the picture can be decoded at the sharpness the
    // screen shows: a pane of 300 x 200 at a ratio of 2 asks for 600 x 400. The result arrives
    // later, in previewLoaded.
    const QSize box = imgImage->contentsRect().size() * imgImage->devicePixelRatioF();
    imgImage->load(path, box);
}

void frmMain::previewLoaded(const QString& path, const DecodeResult& result)
{
    // A damaged file, or an error that gives its own reason, shows a message and returns, leaving
    // the file commands as they were. Any other error passes without a message and sets no
    // picture, but the commands are still enabled, so the file can be moved or deleted.
    if (isError(result)) {
        if (errorOf(result).number == kDamagedPicture) {
            messages_.warn(this, QStringLiteral("Unedpected Error, File May Be Damaged"), QStringLiteral("Error:"));
            return;
        }
        // A metafile without a sandbox, or a format whose decoder is not
        // installed: the message says what to install.
        if (showsItsReason(errorOf(result).number)) {
            messages_.warn(this, errorOf(result).description, errorCaption(errorOf(result).number));
            return;
        }
    } else {
        // The path is stored with the picture, so that previewSource names the file that
        // previewPicture came from.
        imgImage->setPicture(pictureOf(result), path);
    }
    setFileCommandsEnabled(true);
}

void frmMain::cmdUp_Click()
{
    applyStep(ListStepping::up(currentRow()));
}

void frmMain::cmdDown_Click()
{
    applyStep(ListStepping::down(currentRow(), fileModel_->rowCount()));
}

void frmMain::applyStep(const ListStepping::Step& step)
{
    // ListStepping decides and this method carries it out. A step that does not act changes
    // nothing, not even the highlight.
    if (!step.acts)
        return;
    // Must come before the move, because removeHighlight works on the current row. A step with a
    // negative row ends here with the highlight gone and no new preview.
    removeHighlight();
    if (step.row >= 0) {
        setCurrentRow(step.row, true);
        PreviewFile();
    }
    if (step.setsUp)
        cmdUp->setEnabled(step.upEnabled);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvFiles->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            // The pop-up opens anywhere on the list and leaves the current item.
            mnuFilePopUp->popup(me->globalPosition().toPoint());
            // Returning true keeps the press from the list, which would otherwise change its
            // current item or selection.
            return true;
        }
    } else if ((watched == panel1 || watched == panel2) && event->type() == QEvent::MouseButtonRelease) {
        StatusBar_PanelClick(watched == panel1 ? 1 : 2);
        return true;
    } else if (watched == client_ && event->type() == QEvent::Resize) {
        // The event is not consumed; it goes on to the base class after the layout has run.
        Form_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::openAtStart(const QString& folder, const QString& file)
{
    // The tree is hidden in category mode, so folder mode is restored before the folder is set.
    if (browseMode() == BrowseMode::Categories)
        categoryCommands_->BrowseSys();
    // Must come before whenListed: DirChange empties the queue of waiting callbacks, so one queued
    // earlier would be lost when the tree reports its new folder.
    dirTree->setPath(folder);
    // The picture becomes current once the folder's listing has come.
    whenListed([this, file] {
        for (int row = 0; row < fileModel_->rowCount(); ++row) {
            // The name must match exactly, including upper and lower case. If no row matches, the
            // first file stays current and no preview is started here.
            if (fileModel_->text(row) == file) {
                setCurrentRow(row, true);
                PreviewFile();
                break;
            }
        }
    });
}

bool frmMain::isListing() const
{
    // The last folder being looked up at start: its listing comes after.
    return listing_.busy() || dirTree->isLookingUp();
}

void frmMain::whenListed(std::function<void()> then)
{
    // A queued callback runs at the end of LoadFiles' listing, once the rows are in place. It may
    // never run, since choosing another folder in the meantime drops it.
    if (isListing())
        listed_.append(std::move(then));
    else
        then();
}

} // namespace mf
