#pragma once

#include <QTreeView>

#include <functional>

class QDrag;

namespace mf {

// The file list's view: a drag out of it hands the selected files to other
// programs (a copy; a move when the user holds Shift), and after a move the
// window lists the folder again. It tells apart the current item moved by a
// key (the window previews it) from every other move.
class FileListView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    // Drags the selected rows' files; what the drop did.
    Qt::DropAction dragSelection();
    // How a drag runs: the window system's, unless a test answers instead.
    std::function<Qt::DropAction(QDrag&)> runDrag;

signals:
    // The files were moved somewhere else by the drop.
    void filesMovedAway();
    // A key pressed in the list made this item current. Told by the key
    // press itself, not by which widget has the focus: after a modal box the
    // window may not be the active one again, yet its keys still come here.
    void currentMovedByKey(const QModelIndex& current);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool inKeyPress_ = false;
};

} // namespace mf
