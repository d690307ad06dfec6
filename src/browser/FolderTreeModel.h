#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

namespace mf {

// The machine's folders from '/', one column, read through the native layer so
// that every folder is reached by its exact bytes, also one whose name is not
// UTF-8 (shown with U+FFFD in its place). A folder's subfolders are read when
// the folder is first expanded (off the window's thread; they appear when
// read) or looked up (at once), and again on refresh. Hidden folders (name
// starting with '.') are left out.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The folder at an absolute, clean path (no trailing '/' but for the root),
    // reading the folders on the way; a folder not listed yet is looked for
    // again on disk. Invalid when there is no such folder.
    QModelIndex index(const QString& path);
    // The exact path of a folder, without a trailing '/' but for the root.
    QString filePath(const QModelIndex& index) const;

    // Reads every folder read so far again: new folders appear, gone ones go.
    void refresh();
    // Reads one folder's subfolders again, when it has been read.
    void refresh(const QString& path);
    // The same, read off the window's thread: the rows change when read.
    void refreshLater(const QString& path);
    // Looks a folder up off the window's thread: whether it is one, and the
    // subfolders of every folder on its way, read into the tree; `found`
    // then runs on this thread, after which index(path) reads nothing.
    void lookUp(const QString& path, std::function<void(bool isFolder)> found);

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    QString pathOf(const Node* node) const;
    void load(Node* node);
    // The node's subfolders, read: its rows.
    void fill(Node* node, const QStringList& names);
    // A read of the folder at `path` has come back.
    void arrive(const QString& path, const QStringList& names);
    void reload(Node* node);
    // Brings the node's rows in line with its subfolders' names, read again.
    void merge(Node* node, const QStringList& names);
    void reloadTree(Node* node);

    std::unique_ptr<Node> top_; // holds the one top-level item, '/'
    QIcon folderIcon_;
    QThreadPool reader_;
};

} // namespace mf
