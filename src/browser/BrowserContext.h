#pragma once

#include "browser/BrowseMode.h"
#include "categories/Category.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class QAbstractItemView;
class QMenu;
class QWidget;

namespace mf {

class Desktop;
class FolderPicker;
class SettingsStore;
class FileList;
class FileListModel;
struct FileRow;
class Messages;
class Picture;

// What a command may read and ask of the main window. The file, category,
// viewer and thumbnail commands hold one of these instead of the window, so
// they change its widgets only through these calls.
class BrowserContext {
public:
    virtual ~BrowserContext() = default;

    // The services the window was built with.
    virtual Messages& messages() = 0;
    virtual Desktop& desktop() = 0;
    virtual SettingsStore& settings() = 0;
    virtual FolderPicker& folderPicker() = 0;
    // Set As Desktop Background for a picture file, with its messages over `parent`.
    virtual void setAsBackground(const QString& picture, QWidget* parent) = 0;
    // The owner of the dialogs and message boxes a command shows.
    virtual QWidget* dialogParent() = 0;

    // The folder the lists show, with a trailing '/'.
    virtual QString currentFolder() const = 0;
    // The hidden list of the folder's pictures (File1) and reading it again.
    virtual const FileList& files() const = 0;
    virtual void refreshFiles() = 0;

    // The visible list: its rows, its view and its current item.
    virtual FileListModel& fileModel() = 0;
    virtual QAbstractItemView& fileView() = 0;
    // The current row (from 0), or -1 when there is none.
    virtual int currentRow() const = 0;
    virtual QString currentText() const = 0;
    virtual bool isRowSelected(int row) const = 0;
    // Holds the visible list's painting while a build adds rows quickly.
    virtual void setFileListPainting(bool enabled) = 0;

    // The state of a build: true shows the Stop button in place of Add
    // Thumbnails, false the reverse.
    virtual void setBuilding(bool building) = 0;

    // The thumbnails shown beside the rows. A build empties the visible list
    // and its thumbnails and gives them their size; the answer is the size in
    // the screen's pixels each picture should have, or an empty size when
    // `size` cannot be a thumbnail's.
    virtual QSize beginThumbnailRows(const QSize& size) = 0;
    // A picture made from the file at `source` becomes the next thumbnail; its number.
    virtual int addThumbnail(const QImage& image, const QString& source) = 0;
    // Rows reach the visible list, with the thumbnails shown from the first,
    // laid out before the call returns.
    virtual void showThumbnailRows(const QVector<FileRow>& rows) = 0;
    // The list keeps only the thumbnails of the rows shown lately: one let go
    // and shown again is asked of `recall` (its number and source file) and
    // comes back through restoreThumbnail.
    virtual void setThumbnailRecall(std::function<void(int number, const QString& source)> recall) = 0;
    virtual void restoreThumbnail(int number, const QImage& image) = 0;
    // A widget that stays at the status bar's right end.
    virtual void addStatusWidget(QWidget* widget) = 0;

    // The preview's picture and the file it came from.
    virtual Picture previewPicture() const = 0;
    virtual QString previewSource() const = 0;
    // The window's Help menu, which the viewer shows from its own button.
    virtual QMenu* helpMenu() = 0;

    // The folder tree: points it at a folder (0, or the error number when the
    // folder cannot be shown), and its pop-up's commands on its current folder.
    virtual int showFolder(const QString& folder) = 0;
    virtual void createFolder() = 0;
    virtual void renameFolder() = 0;
    virtual void deleteFolder() = 0;

    // The categories and the browse mode.
    virtual BrowseMode browseMode() const = 0;
    virtual void setBrowseMode(BrowseMode mode) = 0;
    virtual const CategoryArray& categories() const = 0;
    // Replaces the categories; the category list keeps its rows until
    // showCategories fills it with the first `count` of them.
    virtual void setCategories(const CategoryArray& categories) = 0;
    virtual void showCategories(int count) = 0;
    // How many rows the category list shows.
    virtual int shownCategoryCount() const = 0;
};

} // namespace mf
