#pragma once

#include "browser/BrowserContext.h"
#include "browser/Category.h"
#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "browser/FileListView.h"
#include "browser/ImageList.h"
#include "browser/ListStepping.h"
#include "browser/MainLayout.h"
#include "core/FileTypeFilter.h"
#include "decoder/Decoder.h"
#include "fileops/WallpaperCommand.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace mf {

class Desktop;
class ElidedLabel;
class Messages;
class FolderPicker;
class SettingsStore;
class CategoryListView;
class LTDirTree;
class PreviewPane;
class SplitterHandle;
class ThumbnailBuilder;
class FileCommands;
class CategoryCommands;
class RotationCommands;
class ViewerCommands;
class NameEditDelegate;

// The main window. It owns the state the program shares while it runs: the
// current folder, the hidden and the visible file lists, the splitter places,
// the categories and the thumbnail builder; the commands live with their
// subsystems and reach it through BrowserContext.
class frmMain : public QMainWindow, public BrowserContext {
    Q_OBJECT
public:
    // decoder: what the preview, the viewer, the thumbnails, the clipboard
    // and the background decode with.
    frmMain(Messages& messages, Desktop& desktop, SettingsStore& settings, FolderPicker& picker, const Decoder& decoder,
            QWidget* parent = nullptr);
    ~frmMain() override;

    // Start: the load step (restores the window, the splitters, the last folder,
    // the categories). Called once, before the splash is shown.
    void Form_Load();
    // The resize handler; also called once when the splash closes.
    void Form_Resize();
    void SizeControls(std::int16_t x, std::int16_t y);

    void DirChange();
    void LoadFiles();
    // Previews the current file: decoded on a worker, shown when it arrives
    // unless a later preview was asked for meanwhile.
    void PreviewFile();
    // A folder (and a picture in it) from the command line: shown in the
    // folder tree whatever the browse mode was, the picture current and
    // previewed.
    void openAtStart(const QString& folder, const QString& file);
    void AddFiles();

    void LoadCategories();
    void SaveCategories();
    void CreateDefaultCategories();

    // BrowserContext.
    Messages& messages() override { return messages_; }
    Desktop& desktop() override { return desktop_; }
    MsgAnswer showMessage(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer) override;
    QString pickFolder(const QString& caption) override;
    void adoptWindow(QWidget& window) override;
    void popUpHelpMenu(const QPoint& topRight) override;
    QString currentFolder() const override { return CurrentDir; }
    const FileList& files() const override { return File1; }
    void refreshFiles() override { File1.Refresh(); }
    int currentRow() const override;
    QString currentText() const override;
    QStringList selectedNames() const override;
    void removeRow(int row) override;
    bool sendKeyToNameEditor(NameEditKey key) override;
    void setFileListPainting(bool enabled) override;
    void setBuilding(bool building) override;
    QSize beginThumbnailRows(const QSize& size) override;
    int addThumbnail(const QImage& image, const QString& source) override;
    void showThumbnailRows(const QVector<FileRow>& rows) override;
    void setThumbnailRecall(std::function<void(int number, const QString& source)> recall) override;
    void restoreThumbnail(int number, const QImage& image) override;
    void showBuildProgress(int done, int total) override;
    // The list's model and thumbnails, for tests and benchmarks to read.
    FileListModel& fileModel() { return *fileModel_; }
    ImageList& imageList() { return imageList_; }
    Picture previewPicture() const override;
    QString previewSource() const override;
    int showFolder(const QString& folder) override;
    BrowseMode browseMode() const override { return browseMode_; }
    void setBrowseMode(BrowseMode mode) override;
    const CategoryArray& categories() const override { return categories_; }
    void setCategories(const CategoryArray& categories) override { categories_ = categories; }
    void showCategories(int count) override;
    int shownCategoryCount() const override;

    SettingsStore& settings() override { return settings_; }
    FolderPicker& folderPicker() override { return picker_; }
    void setAsBackground(const QString& picture, QWidget* parent) override
    {
        WallpaperCommand::run(picture, desktop_, messages_, settings_, decoder_, parent);
    }
    void chooseBackground(const QString& picture, QWidget* parent) override
    {
        WallpaperCommand::runDialog(picture, desktop_, messages_, settings_, decoder_, parent);
    }
    ThumbnailBuilder& thumbnails() { return *thumbnails_; }
    FileCommands& fileCommands() { return *fileCommands_; }
    RotationCommands& rotationCommands() { return *rotation_; }
    // While a drag bar is held.
    bool splitterMoving() const { return splitterMoving_; }

    void setCurrentRow(int row, bool highlighted);
    void removeHighlight();

    // The layout as last computed, in twips.
    const MainGeometry& geometryTwips() const { return geo_; }
    double splitterLeft() const { return barV_.left; }
    double splitterHTop() const { return barH_.top; }
    void setSplitterLeft(double twips);
    void setSplitterHTop(double twips);
    // Outer and client sizes in twips.
    QRectF outerRectTwips() const;
    QSizeF clientSizeTwips() const;

    // Whether closing the window ends the program (tests keep it running).
    void setEndsProgramOnClose(bool ends) { endsProgram_ = ends; }

public slots:
    void cmdUp_Click();
    void cmdDown_Click();
    void mnuFileTypes_Click(QAction* item);
    void mnuEditRefresh_Click();
    void StatusBar_PanelClick(int panel);
    void LTDirTree_MouseButton(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Controls (members and objectNames share their names; the tree is "LTDirTree").
    QToolButton* cmdAddThumbnails = nullptr;
    QToolButton* cmdStopAddThumbnails = nullptr;
    LTDirTree* dirTree = nullptr;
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
    CategoryListView* lvCategories = nullptr;
    SplitterHandle* imgSplitter = nullptr;
    QWidget* picSplitter = nullptr;
    ElidedLabel* lblTitle = nullptr;
    FileListView* lvFiles = nullptr;
    SplitterHandle* imgSplitterH = nullptr;
    QWidget* picSplitterH = nullptr;
    PreviewPane* imgImage = nullptr;
    QStatusBar* StatusBar = nullptr;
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

    void buildControls();
    void buildMenus();
    void wireCommands();
    void installNameEditor();
    void applyGeometry();
    // Carries out an Up or Down step on the list and the Up button.
    void applyStep(const ListStepping::Step& step);
    void applyOuterRect(const QRectF& outer);
    void placeBar(QWidget* bar, const TwipsRect& r);
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {});
    QMenu* addMenu(const char* name, const QString& caption);
    void addSeparator(QMenu* menu, const char* name);
    void Form_Unload();
    void setFileCommandsEnabled(bool enabled);
    void updateRotationItems();
    void previewLoaded(const QString& path, const DecodeResult& result);
    void splitterPressed(bool vertical);
    void splitterMoved(bool vertical, const QPoint& pos);
    void splitterReleased(bool vertical);

    Messages& messages_;
    Desktop& desktop_;
    // The folder shown, with a trailing '/', and its pictures.
    QString CurrentDir;
    FileList File1;
    FileTypeFilter fileTypes_;
    QAction* fileTypeItems_[std::size(kFileTypes)] = {};
    ImageList imageList_;
    CategoryArray categories_;
    BrowseMode browseMode_ = BrowseMode::System;
    bool splitterMoving_ = false;
    SettingsStore& settings_;
    FolderPicker& picker_;
    const Decoder decoder_;
    FileListModel* fileModel_ = nullptr;
    NameEditDelegate* nameEditor_ = nullptr;
    QWidget* client_ = nullptr;
    MainGeometry geo_;
    TwipsRect barV_{kDesignSplitter, 495, 120, 1830};
    TwipsRect barH_{45, kDesignSplitterH, 6060, 75};
    bool endsProgram_ = true;
    // The outer rectangle the load step asked for, applied again once the
    // window has a frame (before it is shown its frame is unknown).
    QRectF requestedOuter_;
    bool unloaded_ = false;
    bool settingCurrent_ = false;

    std::unique_ptr<ThumbnailBuilder> thumbnails_;
    std::unique_ptr<FileCommands> fileCommands_;
    std::unique_ptr<CategoryCommands> categoryCommands_;
    std::unique_ptr<RotationCommands> rotation_;
    std::unique_ptr<ViewerCommands> viewerCommands_;
};

} // namespace mf
