#pragma once

#include <QWidget>

namespace mf {

// An invisible grab area with a sizing pointer that reports a drag's press,
// moves and release in its own pixel coordinates.
class SplitterHandle : public QWidget {
    Q_OBJECT
public:
    SplitterHandle(Qt::Orientation orientation, QWidget* parent = nullptr);

signals:
    void pressed(const QPoint& pos);
    void moved(const QPoint& pos);
    void released(const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool down_ = false;
};

} // namespace mf
