#pragma once

// A main window for commands to talk to, without the window: it keeps the
// list's rows, the selection and the categories as plain values and records
// what the commands asked of it.

#include "TestSupport.h"

#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "core/MemorySettingsStore.h"
#include "decoder/local/Picture.h"
#include "hub/CategoryHost.h"
#include "hub/FileSelection.h"
#include "hub/ThumbnailRows.h"
#include "hub/WindowServices.h"
#include "ui/FolderPicker.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <functional>

namespace mf::test {

// Answers the folder picker from the test: the next of the answers, then
// the folder; an empty one stands for Cancel.
class ScriptedPicker : public FolderPicker {
public:
    QString pickFolder(QWidget* owner, const QString& caption) override;

    QStringList answers;
    QString folder;
    // Runs while the picker is "open", before it answers.
    std::function<void()> whileOpen;
    QStringList captions;
    QStringList owners; // their objectNames
};

class FakeWindow : public WindowServices, public FileSelection, public ThumbnailRows, public CategoryHost {
public:
    FakeWindow();
    ~FakeWindow() override;

    // The folder (with a trailing '/') and its rows, as the window lists them:
    // every file File1 finds there, none current or selected.
    void list(const QString& folder);
    int rowOf(const QString& name) const { return int(rows.indexOf(name)); }
    // Selects exactly these rows; `current` becomes the current row.
    void select(const QStringList& names, const QString& current);

    Messages& messages() override { return msgs; }
    Desktop& desktop() override { return desk; }
    SettingsStore& settings() override { return store; }
    FolderPicker& folderPicker() override { return picker; }
    // The real command, as the window runs it.
    void setAsBackground(const QString& picture, QWidget* parent) override;
    MsgAnswer showMessage(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                          MsgAnswer defaultAnswer) override;
    QString pickFolder(const QString& caption) override { return picker.pickFolder(&window, caption); }
    void adoptWindow(QWidget& w) override;
    void popUpHelpMenu(const QPoint& topRight) override { helpMenuAt << topRight; }
    QString currentFolder() const override { return folder; }
    const FileList& files() const override { return fileList; }
    void refreshFiles(std::function<void()> then) override
    {
        fileList.Refresh();
        then();
    }
    void whenListed(std::function<void()> then) override { then(); }
    int currentRow() const override { return current; }
    QString currentText() const override { return rows.value(current); }
    QStringList selectedNames() const override;
    void removeRow(int row) override;
    bool sendKeyToNameEditor(NameEditKey key) override;
    void setFileListPainting(bool enabled) override { painting = enabled; }
    void setBuilding(bool on) override { building << on; }
    QSize beginThumbnailRows(const QSize& size) override
    {
        thumbnails.clear();
        return size;
    }
    int addThumbnail(const QImage& image, const QString&) override
    {
        thumbnails << image;
        return int(thumbnails.size());
    }
    void showThumbnailRows(const QVector<FileRow>& shown) override { thumbnailRows += shown; }
    void setThumbnailRecall(std::function<void(int, const QString&)> r) override { recall = std::move(r); }
    void restoreThumbnail(int number, const QImage& image) override
    {
        if (number >= 1 && number <= thumbnails.size())
            thumbnails[number - 1] = image;
    }
    void showBuildProgress(int done, int total) override { progress = {done, total}; }
    Picture previewPicture() const override { return preview; }
    QString previewSource() const override { return previewPath; }
    int showFolder(const QString& f) override;
    BrowseMode browseMode() const override { return mode; }
    void setBrowseMode(BrowseMode m) override { mode = m; }
    const CategoryArray& categories() const override { return cats; }
    void setCategories(const CategoryArray& c) override { cats = c; }
    void showCategories(int count) override;
    int shownCategoryCount() const override { return int(shownCategoryNames.size()); }

    RecordingMessages msgs;
    FakeDesktop desk;
    MemorySettingsStore store;
    ScriptedPicker picker;

    QString folder;
    FileList fileList;
    QStringList rows;
    int current = -1;
    QSet<int> selected;
    QList<int> removedRows;
    // An open name edit takes the keys sent to it (recorded) while this is true.
    bool editingName = false;
    QList<NameEditKey> editorKeys;
    bool painting = true;
    QList<bool> building;
    QList<QPoint> helpMenuAt;
    Picture preview;
    QString previewPath;
    QStringList shownFolders;
    int showFolderResult = 0;
    BrowseMode mode = BrowseMode::System;
    CategoryArray cats;
    // The category list's rows: the names as showCategories last listed them.
    QStringList shownCategoryNames;

    // What a thumbnail build handed the window.
    QList<QImage> thumbnails;
    QVector<FileRow> thumbnailRows;
    std::function<void(int, const QString&)> recall;
    QPair<int, int> progress{-1, 0};

    // Stands for the main window: the owner of adopted windows. Declared
    // last, so the windows it owns go while everything they use is still here.
    QWidget window;
};

} // namespace mf::test
