/*
 * Serves folders as a Qt item model over a tree of Nodes that own their children; a model index
 * carries its Node as internal pointer. Names come in two ways: fetchMore, refreshLater and lookUp
 * list folders on the reader_ pool and pass the names to arrive, while index(path) and refresh
 * list them on the calling thread. Either way a first listing goes through fill and a later one
 * through merge, which emit the row signals. The pool's jobs hold paths and names, not Nodes, so a
 * Node may go while its folder is being read.
 */
#include "FolderTreeModel.h"

#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/PoolWork.h"

#include <QFileIconProvider>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace mf {

// Children stay in the order of before(), which merge relies on. They are held by pointer, so a
// Node keeps its address when its siblings shift and the model indexes that carry it stay good.
struct FolderTreeModel::Node {
    QString name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool loaded = false;
    bool loading = false; // its subfolders are being read off the window's thread
    // The order shown: the name as shown without regard to case, then the bytes.
    QString key() const { return displayName(name).toCaseFolded(); }
};

namespace {

// The names break ties between equal keys: "Docs" and "docs" both fold to "docs", and "Docs" comes
// first. Two different names thus never count as equal, which merge needs.
bool before(const QString& keyA, const QString& nameA, const QString& keyB, const QString& nameB)
{
    const int c = keyA.compare(keyB);
    return c != 0 ? c < 0 : nameA < nameB;
}

// The subfolders of a folder in the order shown; empty when it cannot be read.
QStringList subfolders(const QString& path)
{
    QVector<native::NativeEntry> found;
    native::listFolder(path, native::EntryKind::Folders, nullptr, found);
    // The keys are made once per name here, not again in each comparison of the sort.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(found.size());
    for (const native::NativeEntry& e : found)
        keyed.emplace_back(displayName(e.name).toCaseFolded(), e.name);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return before(a.first, a.second, b.first, b.second); });
    QStringList names;
    names.reserve(qsizetype(keyed.size()));
    for (auto& k : keyed)
        names << std::move(k.second);
    return names;
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), top_(std::make_unique<Node>()),
      folderIcon_(QFileIconProvider().icon(QAbstractFileIconProvider::Folder))
{
    auto root = std::make_unique<Node>();
    root->name = QStringLiteral("/");
    root->parent = top_.get();
    top_->children.push_back(std::move(root));
    // The hidden top counts as read, so a view never fetches for the invalid index and pathOf is
    // not called on a Node without a parent.
    top_->loaded = true;
    // A folder opened in the tree is read here, so a slow or stalled mount
    // never holds the window.
    reader_.setMaxThreadCount(2);
    reader_.setExpiryTimeout(30000);
}

FolderTreeModel::~FolderTreeModel()
{
    // Reads not yet started are dropped and those running are waited for, so no job outlives the
    // model it delivers to.
    reader_.clear();
    reader_.waitForDone();
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : top_.get();
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const
{
    // The hidden top has no index of its own: Qt stands for it with the invalid one. A Node does
    // not store its row, so the row is searched for among its siblings.
    if (!node || node == top_.get())
        return {};
    const auto& siblings = node->parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
    return createIndex(int(it - siblings.begin()), 0, const_cast<Node*>(node));
}

QString FolderTreeModel::pathOf(const Node* node) const
{
    // The recursion ends at the root, whose name is already "/". For docs in home it builds "/",
    // then "/home", then "/home/docs": a slash is added just where the path above does not end in
    // one.
    if (node->parent == top_.get())
        return node->name;
    const QString up = pathOf(node->parent);
    return (up.endsWith(QLatin1Char('/')) ? up : up + QLatin1Char('/')) + node->name;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    // A folder not read yet claims to have children, so that a view lets the user expand it, which
    // leads to fetchMore. Once read, it answers by its real rows.
    const Node* n = nodeOf(parent);
    return !n->loaded || !n->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* n = nodeOf(parent);
    return !n->loaded && !n->loading;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent)
{
    Node* node = nodeOf(parent);
    if (node->loaded || node->loading)
        return;
    // Set until arrive clears it, so a view that asks again meanwhile does not queue a second
    // read.
    node->loading = true;
    refreshLater(pathOf(node));
}

// Finds the Node by name from the root down: "/home/docs" goes through home to docs, and "/" has
// no parts and means the root itself. If a part is missing, the names are dropped.
void FolderTreeModel::arrive(const QString& path, const QStringList& names)
{
    // The folder's node as the tree holds it now (it may have gone, or been
    // read meanwhile by a lookup).
    Node* node = top_->children.front().get();
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto it = std::find_if(node->children.begin(), node->children.end(),
                                     [&part](const auto& n) { return n->name == part; });
        if (it == node->children.end())
            return;
        node = it->get();
    }
    // Cleared by whichever read of this folder comes back first; one that comes later finds the
    // Node loaded and is merged.
    node->loading = false;
    if (!node->loaded)
        fill(node, names);
    else
        merge(node, names);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* n = nodeOf(index);
    if (role == Qt::DisplayRole)
        return displayName(n->name);
    if (role == Qt::DecorationRole)
        return folderIcon_;
    return {};
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList FolderTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* FolderTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // File links carry the folder's bytes percent-encoded, so a receiver gets
    // the exact path.
    QList<QUrl> urls;
    for (const QModelIndex& i : indexes)
        if (i.isValid())
            urls << QUrl::fromEncoded("file://" + pathToNative(filePath(i)).toPercentEncoding("/"));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QString FolderTreeModel::filePath(const QModelIndex& index) const
{
    return index.isValid() ? pathOf(nodeOf(index)) : QString();
}

void FolderTreeModel::load(Node* node)
{
    if (!node->loaded)
        fill(node, subfolders(pathOf(node)));
}

void FolderTreeModel::fill(Node* node, const QStringList& names)
{
    // Set before the early return, so a folder without subfolders also counts as read and is not
    // fetched again. The return is needed because an empty list would give a last row of -1.
    node->loaded = true;
    if (names.isEmpty())
        return;
    beginInsertRows(indexOf(node), 0, int(names.size()) - 1);
    for (const QString& name : names) {
        auto child = std::make_unique<Node>();
        child->name = name;
        child->parent = node;
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

void FolderTreeModel::reload(Node* node)
{
    if (node->loaded)
        merge(node, subfolders(pathOf(node)));
}

void FolderTreeModel::refreshLater(const QString& path)
{
    runThenDeliver(
        reader_, this, [path] { return subfolders(path); }, [this, path](QStringList&& names) { arrive(path, names); });
}

void FolderTreeModel::lookUp(const QString& path, std::function<void(bool isFolder)> found)
{
    struct Way {
        bool isFolder = false;
        QVector<QPair<QString, QStringList>> read; // each folder on the way and its subfolders
    };
    runThenDeliver(
        reader_, this,
        [path] {
            Way way;
            way.isFolder = native::isFolder(path);
            if (!way.isFolder)
                return way;
            QString at = QStringLiteral("/");
            const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // Lists the parents but not the folder itself: "/a/b" reads "/" and then "/a", which
            // is all index(path) needs to find b.
            for (int i = 0; i < parts.size(); ++i) {
                way.read.append({at, subfolders(at)});
                at += (at.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + parts[i];
            }
            return way;
        },
        [this, found = std::move(found)](Way&& way) {
            // Goes from the root down, as arrive finds a folder only when those above it are in
            // the tree.
            for (const auto& [folder, names] : way.read)
                arrive(folder, names);
            found(way.isFolder);
        });
}

void FolderTreeModel::merge(Node* node, const QStringList& names)
{
    const QModelIndex parentIndex = indexOf(node);
    auto& children = node->children;
    auto removeAt = [&](int row) {
        beginRemoveRows(parentIndex, row, row);
        children.erase(children.begin() + row);
        endRemoveRows();
    };
    // Both lists are in the order shown: one walk keeps the folders still
    // there, with what was read below them, and adds and drops the rest.
    int row = 0;
    // With rows a, c, d and names a, b, d: a is kept, b is inserted before c, then c sorts before
    // d and is removed, and d is kept. A kept Node is not rebuilt, so what is expanded below it
    // stays.
    for (const QString& name : names) {
        const QString key = displayName(name).toCaseFolded();
        while (row < int(children.size()) &&
               before(children[size_t(row)]->key(), children[size_t(row)]->name, key, name))
            removeAt(row);
        if (row < int(children.size()) && children[size_t(row)]->name == name) {
            ++row;
            continue;
        }
        beginInsertRows(parentIndex, row, row);
        auto child = std::make_unique<Node>();
        child->name = name;
        child->parent = node;
        children.insert(children.begin() + row, std::move(child));
        endInsertRows();
        ++row;
    }
    // What is left sorts after the last name, so it is gone from the folder; an empty list of
    // names removes all the rows.
    while (row < int(children.size()))
        removeAt(row);
}

void FolderTreeModel::reloadTree(Node* node)
{
    reload(node);
    // The Node's own rows are merged first, so folders that are gone are not read, and new ones,
    // not loaded yet, are passed over.
    for (const auto& child : node->children)
        if (child->loaded)
            reloadTree(child.get());
}

void FolderTreeModel::refresh()
{
    reloadTree(top_->children.front().get());
}

void FolderTreeModel::refresh(const QString& path)
{
    const QModelIndex i = index(path);
    if (i.isValid())
        reload(nodeOf(i));
}

QModelIndex FolderTreeModel::index(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    Node* node = top_->children.front().get();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        load(node);
        // Captures node by reference, so the second call searches the children as they are after
        // the reload.
        auto find = [&] {
            const auto it = std::find_if(node->children.begin(), node->children.end(),
                                         [&part](const auto& n) { return n->name == part; });
            return it == node->children.end() ? nullptr : it->get();
        };
        Node* next = find();
        if (!next) {
            // Made since the folder was read: read it again.
            reload(node);
            next = find();
        }
        if (!next)
            return {};
        node = next;
    }
    return indexOf(node);
}

} // namespace mf
