/*
 * Holds pointers to the main window's widgets, menus and menu items, and the setup that fills them
 * in. They are null until setupUi has run its two steps, first the controls and then the menus.
 * They are protected, so the window class that derives from this one uses them directly,
 * connecting signals, moving widgets and switching items on and off without null checks. Any use
 * must therefore come after setupUi.
 */
#pragma once

#include "core/FileTypeFilter.h"

#include <QKeySequence>
#include <QString>

#include <iterator>

class QAbstractItemModel;
class QMainWindow;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QWidget;

namespace mf {

class Decoder;
class CategoryListView;
class ElidedLabel;
class FileListView;
class LTDirTree;
class PreviewPane;
class SplitterHandle;

// The main window's controls and menus: made, named, laid out at their
// designed places and given their captions, pictures and keys, with nothing
// connected yet. The window holds them and wires them to its commands.
class MainWindowUi {
public:
    // Makes the controls in `window`'s client area and its menus; the file
    // list shows `fileModel`, the preview decodes with `decoder`.
    void setupUi(QMainWindow& window, QAbstractItemModel* fileModel, const Decoder& decoder)
    {
        // frmMain calls this from its constructor, after making the file model and before its
        // first use of a control. The model is passed in, so the caller has to create it
        // beforehand.
        setupControls(window, fileModel, decoder);
        setupMenus(window);
    }

protected:
    // The area in which the controls are placed by hand. frmMain reads its width and height for
    // the layout and filters its resize events, so its size decides where the controls go.
    QWidget* client_ = nullptr;
    // Controls (members and objectNames share their names; the tree is "LTDirTree").
    QToolButton* cmdAddThumbnails = nullptr;
    // Takes turns with cmdAddThumbnails: setBuilding shows this one while thumbnails are being
    // built and the other when they are not.
    QToolButton* cmdStopAddThumbnails = nullptr;
    LTDirTree* dirTree = nullptr;
    // The file count stands here, and in its place "Reading..." during a slow listing or a notice
    // that the folder cannot be read.
    QLabel* panel1 = nullptr;
    QAction* mnuFileTypes_GIF = nullptr;
    QLabel* Image2 = nullptr;
    QToolButton* cmdExit = nullptr;
    QToolButton* cmdView = nullptr;
    QToolButton* cmdDelete = nullptr;
    QToolButton* cmdConfigureThumbnails = nullptr;
    QToolButton* cmdUp = nullptr;
    QToolButton* cmdDown = nullptr;
    QToolButton* cmdHelp = nullptr;
    // Takes turns with dirTree: setBrowseMode makes one of the two visible and hides the other.
    CategoryListView* lvCategories = nullptr;
    // Receives the mouse during a drag, while picSplitter is the bar drawn at the dragged
    // position. imgSplitterH and picSplitterH share the work in the same way.
    SplitterHandle* imgSplitter = nullptr;
    QWidget* picSplitter = nullptr;
    ElidedLabel* lblTitle = nullptr;
    FileListView* lvFiles = nullptr;
    SplitterHandle* imgSplitterH = nullptr;
    QWidget* picSplitterH = nullptr;
    PreviewPane* imgImage = nullptr;
    QStatusBar* StatusBar = nullptr;
    // Shows which file types are listed; a click on it opens mnuFileTypes.
    QLabel* panel2 = nullptr;
    QProgressBar* prgThumbnails = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuFileTypes = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuOptions = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuDirPopUp = nullptr;
    QMenu* mnuFilePopUp = nullptr;

    QAction* mnuFile_Save = nullptr;
    QAction* mnuFile_Close = nullptr;
    QAction* mnuEdit_CutClipboard = nullptr;
    QAction* mnuEdit_CopyClipboard = nullptr;
    QAction* mnuEdit_MoveTo = nullptr;
    QAction* mnuEdit_CopyTo = nullptr;
    QAction* mnuEdit_Delete = nullptr;
    QAction* mnuEditRefresh = nullptr;
    QAction* mnuFileTypes_BMP = nullptr;
    QAction* mnuFileTypes_JPG = nullptr;
    QAction* mnuFileTypes_ICO = nullptr;
    QAction* mnuFileTypes_WMF = nullptr;
    QAction* mnuFileTypes_PNG = nullptr;
    QAction* mnuFileTypes_WEBP = nullptr;
    QAction* mnuFileTypes_All = nullptr;
    QAction* mnuTools_EditCategories = nullptr;
    QAction* mnuTools_AddThumbnails = nullptr;
    QAction* mnuTools_Updates = nullptr;
    QAction* mnuTools_Categories = nullptr;
    QAction* mnuTools_Rotate = nullptr;
    QAction* mnuTools_NextBackground = nullptr;
    QAction* mnuTools_PreviousBackground = nullptr;
    QAction* mnuTools_StopRotating = nullptr;
    QAction* mnuTools_Slideshow = nullptr;
    QMenu* mnuCategoryPopUp = nullptr;
    QAction* mnuCategoryPopUp_Rotate = nullptr;
    QAction* mnuMode_BrowseSys = nullptr;
    QAction* mnuMode_BrowseCat = nullptr;
    QAction* mnuOptions_Settings = nullptr;
    QAction* mnuHelp_Help = nullptr;
    QAction* mnuHelp_MarrowfenHomePage = nullptr;
    QAction* mnuHelp_LHomePage = nullptr;
    QAction* mnuHelp_About = nullptr;
    QAction* mnuDirPopUp_Create = nullptr;
    QAction* mnuDirPopUp_Rename = nullptr;
    QAction* mnuDirPopUp_Delete = nullptr;
    QAction* mnuFilePopUp_Show = nullptr;
    QAction* mnuFilePopUp_Cut = nullptr;
    QAction* mnuFilePopUp_Copy = nullptr;
    QAction* mnuFilePopUp_Delete = nullptr;
    QAction* mnuFilePopUp_CopyTo = nullptr;
    QAction* mnuFilePopUp_MoveTo = nullptr;
    QAction* mnuFilePopUp_Background = nullptr;
    QAction* mnuFilePopUp_BackgroundDialog = nullptr;
    // Indexed by int(FileType), with one slot for each entry of kFileTypes. The enumerators used
    // there must therefore run from 0 to the array's size less one, or the lookup leaves the
    // array.
    QAction* fileTypeItems[std::size(kFileTypes)] = {};

private:
    void setupControls(QMainWindow& window, QAbstractItemModel* fileModel, const Decoder& decoder);
    void setupMenus(QMainWindow& window);
    static QMenu* addMenu(QMainWindow& window, const char* name, const QString& caption);
    static QAction* addItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {});
    static void addSeparator(QMenu* menu, const char* name);
};

} // namespace mf
