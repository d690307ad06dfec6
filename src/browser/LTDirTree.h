#pragma once

#include "core/LatestRequest.h"

#include <QPoint>
#include <QString>
#include <QTreeView>

namespace mf {

class FolderTreeModel;
class Messages;
class Desktop;

// The folder tree: the machine's folders from '/', over a folders-only model
// that reaches every folder by its exact bytes. Its current folder is always
// reported with a trailing '/'.
class LTDirTree : public QTreeView {
    Q_OBJECT
public:
    explicit LTDirTree(QWidget* parent = nullptr);

    // Prompts and the Trash for the folder commands.
    void setServices(Messages* messages, Desktop* desktop);

    // The current folder, ending with '/'.
    QString path() const { return current_; }

    // Makes an existing folder current and raises change(). A folder that does not
    // exist fails with kPathNotFound and changes nothing. Returns 0 on success.
    int setPath(const QString& folder);
    // The same for a folder whose mount may be slow or hung (the last folder
    // at start): it is looked up off the window's thread and made current
    // when found; one not there changes nothing. A later setPath wins.
    void setPathLater(const QString& folder);
    // A folder asked for by setPathLater is being looked up.
    bool isLookingUp() const { return lookup_.pending(); }

    // The folder under a point of the tree's viewport, ending with '/'; empty where
    // there is none.
    QString folderAt(const QPoint& viewportPos) const;

    // Reads the folder structure again and reports the current folder as
    // changed (while it still exists).
    void refresh();

    // The folder commands, each with its own prompts. They act on the folder passed.
    void createFolder(const QString& folder);
    void renameFolder(const QString& folder);
    void deleteFolder(const QString& folder);

    FolderTreeModel* folderModel() const { return model_; }

signals:
    // The current folder changed, by the user or by setPath.
    void change();
    // A mouse button was pressed in the tree (button, modifiers, viewport position).
    void mouseButton(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    static QString withSlash(const QString& folder);
    bool validNewName(const QString& name, const QString& caption);
    void showCurrent();
    void makeCurrent(const QString& absolute);
    // Reads a folder's subfolders again (all that were read: an empty folder).
    void reread(const QString& folder);

    FolderTreeModel* model_ = nullptr;
    Messages* messages_ = nullptr;
    Desktop* desktop_ = nullptr;
    QString current_;
    bool settingIndex_ = false;
    LatestRequest lookup_;
};

} // namespace mf
