#pragma once

#include <QDialog>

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

    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace mf
