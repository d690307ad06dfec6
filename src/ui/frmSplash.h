#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QTimer;

namespace mf {

class Desktop;

// The splash window: borderless, centred on the screen, closed by its timer
// after six seconds or by a click on its picture.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    frmSplash(QWidget* owner, const Desktop& desktop);

    // Shows the splash without a loop of its own and calls `next` exactly once
    // when it closes, however and however soon that happens: a click, the
    // timer, or the window manager.
    void showThen(std::function<void()> next);

    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace mf
