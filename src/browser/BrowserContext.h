#pragma once

#include "browser/BrowseMode.h"
#include "browser/Category.h"
#include "ui/Messages.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QPoint;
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

// The keys the file commands hand to a name being edited in place.
enum class NameEditKey { Delete, Cut, Copy };

// What a command may read and ask of the main window. The file, category,
// viewer and thumbnail commands hold one of these instead of the window; they
// say what they want done, and the window does it to its widgets.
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
    // Set As Desktop Background...: the dialog with the fit, screen and lock screen first.
    virtual void chooseBackground(const QString& picture, QWidget* parent) = 0;

    // A message box over the main window, and its two common shapes.
    virtual MsgAnswer showMessage(const QString& text, const QString& caption, MsgIcon icon,
                                  MsgButtons buttons = MsgButtons::Ok, MsgAnswer defaultAnswer = MsgAnswer::Ok) = 0;
    void warn(const QString& text, const QString& caption) { showMessage(text, caption, MsgIcon::Exclamation); }
    bool askYesNo(const QString& text, const QString& caption, MsgAnswer defaultAnswer = MsgAnswer::Yes)
    {
        return showMessage(text, caption, MsgIcon::Exclamation, MsgButtons::YesNo, defaultAnswer) == MsgAnswer::Yes;
    }
    // The folder picker over the main window: the folder chosen, or empty.
    virtual QString pickFolder(const QString& caption) = 0;
    // Makes a command's window or dialog one of the main window's: owned by
    // it (so it closes with it and centres over it), with its icon.
    virtual void adoptWindow(QWidget& window) = 0;
    // Pops up the main window's Help menu with its top-right corner here (global).
    virtual void popUpHelpMenu(const QPoint& topRight) = 0;

    // The folder the lists show, with a trailing '/'.
    virtual QString currentFolder() const = 0;
    // The hidden list of the folder's pictures (File1) and reading it again.
    virtual const FileList& files() const = 0;
    virtual void refreshFiles() = 0;

    // The visible list. The current row (from 0), or -1 when there is none.
    virtual int currentRow() const = 0;
    virtual QString currentText() const = 0;
    // The exact names of the selected rows, top to bottom; none without a current row.
    virtual QStringList selectedNames() const = 0;
    // Takes a row out of the list (its file is gone).
    virtual void removeRow(int row) = 0;
    // While a name is being edited in place, gives its editor the key and
    // returns true; false when no edit is open.
    virtual bool sendKeyToNameEditor(NameEditKey key) = 0;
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
    // A build's progress in the status bar: `done` of `total` files; a
    // negative `done` hides it.
    virtual void showBuildProgress(int done, int total) = 0;

    // The preview's picture and the file it came from.
    virtual Picture previewPicture() const = 0;
    virtual QString previewSource() const = 0;

    // Points the folder tree at a folder: 0, or the error number when the
    // folder cannot be shown.
    virtual int showFolder(const QString& folder) = 0;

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
