#pragma once

#include "backgrounds/WallpaperCommand.h"
#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "browser/FileListView.h"
#include "browser/FolderListing.h"
#include "browser/FolderUpdates.h"
#include "browser/ImageList.h"
#include "browser/ListStepping.h"
#include "browser/MainLayout.h"
#include "core/Category.h"
#include "core/FileTypeFilter.h"
#include "decoder/Decoder.h"
#include "hub/CategoryHost.h"
#include "hub/FileSelection.h"
#include "hub/ThumbnailRows.h"
#include "hub/WindowServices.h"
#include "mainwindow/MainWindowUi.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

#include <memory>
#include <optional>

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
class SortHeader;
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
// subsystems and reach it through the roles it plays for them (hub/).
class frmMain : public QMainWindow,
                private MainWindowUi,
                public WindowServices,
                public FileSelection,
                public ThumbnailRows,
                public CategoryHost {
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
    // Lists the folder again and fills the visible list from it; `then` runs
    // once the rows are there (the listing runs off the window's thread).
    void LoadFiles(std::function<void()> then = {});
    // A listing of the folder is on its way.
    bool isListing() const;
    FolderListing& listing() { return listing_; }
    // What keeps the rows in step with the folder as other programs change it.
    FolderUpdates& folderUpdates() { return *updates_; }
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

    // WindowServices, FileSelection, ThumbnailRows and CategoryHost.
    Messages& messages() override { return messages_; }
    Desktop& desktop() override { return desktop_; }
    MsgAnswer showMessage(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer) override;
    QString pickFolder(const QString& caption) override;
    void adoptWindow(QWidget& window) override;
    void popUpHelpMenu(const QPoint& topRight) override;
    QString currentFolder() const override { return CurrentDir; }
    const FileList& files() const override { return File1; }
    void refreshFiles(std::function<void()> then) override;
    void whenListed(std::function<void()> then) override;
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
    ThumbnailBuilder& thumbnails() { return *thumbnails_; }
    FileCommands& fileCommands() { return *fileCommands_; }
    RotationCommands& rotationCommands() { return *rotation_; }
    // While a drag bar is held.
    bool splitterMoving() const { return splitterMoving_; }

    void setCurrentRow(int row, bool highlighted);
    void removeHighlight();

    // The file order chosen on the list's header: remembered in the settings
    // and applied to the rows, the hidden list, the stepping and the viewer.
    void chooseOrder(const SortOrder& order);
    const SortOrder& fileOrder() const { return fileModel_->order().order(); }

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
    void wireCommands();
    SortOrder storedOrder() const;
    void useOrder(const SortOrder& order);
    void installNameEditor();
    void applyGeometry();
    // Carries out an Up or Down step on the list and the Up button.
    void applyStep(const ListStepping::Step& step);
    void applyOuterRect(const QRectF& outer);
    void placeBar(QWidget* bar, const TwipsRect& r);
    void Form_Unload();
    void setFileCommandsEnabled(bool enabled);
    void updateRotationItems();
    void previewLoaded(const QString& path, const DecodeResult& result);
    void applyFolderChanges(const FolderChanges& changes);
    // Folder checks wait while the rows are being made afresh.
    void pauseFolderUpdatesWhileBusy();
    void splitterPressed(bool vertical);
    void splitterMoved(bool vertical, const QPoint& pos);
    void splitterReleased(bool vertical);

    Messages& messages_;
    Desktop& desktop_;
    // The folder shown, with a trailing '/', and its pictures.
    QString CurrentDir;
    FileList File1;
    FolderListing listing_;
    QTimer listingShown_;
    QVector<std::function<void()>> listed_;     // what waits for the listing under way
    std::optional<QString> countBeforeListing_; // while "Reading..." stands in its place
    FileTypeFilter fileTypes_;
    ImageList imageList_;
    CategoryArray categories_;
    BrowseMode browseMode_ = BrowseMode::System;
    bool splitterMoving_ = false;
    SettingsStore& settings_;
    FolderPicker& picker_;
    const Decoder decoder_;
    FileListModel* fileModel_ = nullptr;
    NameEditDelegate* nameEditor_ = nullptr;
    SortHeader* sortHeader_ = nullptr;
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
    std::unique_ptr<FolderUpdates> updates_;
    std::unique_ptr<FileCommands> fileCommands_;
    std::unique_ptr<CategoryCommands> categoryCommands_;
    std::unique_ptr<RotationCommands> rotation_;
    std::unique_ptr<ViewerCommands> viewerCommands_;
};

} // namespace mf
