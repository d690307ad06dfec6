/*
 * Shows a frameless picture window that accepts itself when its timer runs out or its picture is
 * clicked. Both ways end in QDialog's finished signal, where the function given to showThen()
 * runs. As showThen() returns at once, the splash object has to stay alive until it closes.
 */
#include "ui/frmSplash.h"

#include "core/Twips.h"
#include "ui/ButtonPictures.h"
#include "ui/Desktop.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <memory>
#include <utility>

namespace mf {

frmSplash::frmSplash(QWidget* owner, const Desktop& desktop)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setModal(true);
    const QSize size = twipsToPixels(6570, 1800);
    setFixedSize(size);
    const QSizeF screen(desktop.screenSizeTwips());
    move(twipsToPixels(screen.width() / 2 - 6570.0 / 2), twipsToPixels(screen.height() / 2 - 1800.0 / 2));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(QPoint(0, 0), twipsToPixels(6585, 1800)));
    Image1->setPixmap(ButtonPictures::splash(Image1->size(), devicePixelRatioF()));
    Image1->setAccessibleName(QStringLiteral("The Marrowfen Browser"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(6000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QDialog::accept);
    Timer1->start();
}

void frmSplash::showThen(std::function<void()> next)
{
    auto pending = std::make_shared<std::function<void()>>(std::move(next));
    connect(this, &QDialog::finished, this, [pending] {
        // The holder is emptied before the call, so a second finished signal, even one raised from
        // inside the function, finds nothing to run. An empty function is skipped.
        if (auto run = std::exchange(*pending, nullptr))
            run();
    });
    // Opened only after connecting, so that even an immediate close is noticed.
    open();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Timer1->stop();
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mf
