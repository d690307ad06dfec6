#pragma once

#include <QTreeView>

#include <functional>

class QDrag;

namespace mf {

// The file list's view: a drag out of it hands the selected files to other
// programs (a copy; a move when the user holds Shift), and after a move the
// window lists the folder again.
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

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

} // namespace mf
