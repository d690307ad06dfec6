#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace mf::test {

// Runs `step` on the modal dialog named `name` as soon as it is on screen (the
// caller then opens it with exec()). Gives up after a few seconds and closes
// whatever modal dialog is open, so a test never hangs on a dialog that did
// not come or did not close.
inline void onModal(const QString& name, std::function<void(QDialog*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == name && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(dialog);
            return;
        }
        if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            qWarning("dialog %s did not show", qPrintable(name));
            if (dialog)
                dialog->reject();
        }
    });
    timer->start();
}

} // namespace mf::test
