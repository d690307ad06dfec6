#pragma once

#include <QListWidget>

namespace mf {

// The category list: it tells the current row moved by a key (the window
// then opens that category, as a click does) from every other move, by the
// key press itself, not by which widget has the focus (after a modal box the
// window may not be the active one again, yet its keys still come here).
class CategoryListView : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

signals:
    void currentMovedByKey(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool inKeyPress_ = false;
};

} // namespace mf
