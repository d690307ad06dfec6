#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace mf {

class FileList;
class Picture;

// The keys the file commands hand to a name being edited in place.
enum class NameEditKey { Delete, Cut, Copy };

// The folder shown, its pictures, the rows chosen in the visible list and
// the preview: what the file, viewer and thumbnail commands work on.
class FileSelection {
public:
    virtual ~FileSelection() = default;

    // The folder the lists show, with a trailing '/'.
    virtual QString currentFolder() const = 0;
    // The hidden list of the folder's pictures (File1), and reading it
    // again: `then` runs once it has been read (off the window's thread; at
    // once when a watch has kept the list in step), unless the folder shown
    // changes first.
    virtual const FileList& files() const = 0;
    virtual void refreshFiles(std::function<void()> then) = 0;
    // Runs `then` once the listing of the folder under way has come (at
    // once when none is); never, if the folder shown changes first.
    virtual void whenListed(std::function<void()> then) = 0;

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

    // The preview's picture and the file it came from.
    virtual Picture previewPicture() const = 0;
    virtual QString previewSource() const = 0;
};

} // namespace mf
