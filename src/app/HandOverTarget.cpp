#include "HandOverTarget.h"

#include "core/NativePath.h"
#include "mainwindow/frmMain.h"
#include "ui/FrontWindow.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace mf {

namespace {
// How often a waiting hand-over looks whether the dialog has closed.
constexpr int kRetryMs = 200;
} // namespace

HandOverTarget::HandOverTarget(frmMain& main, Messages& messages)
    : main_(main), messages_(messages), retry_(new QTimer(this))
{
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &HandOverTarget::showWaiting);
}

void HandOverTarget::take(const HandOver& handOver)
{
    const StartRequest request = handOver.request();
    if (!request.output.isEmpty())
        std::fputs(request.output.toLocal8Bit().constData(), stderr);
    if (request.action == StartRequest::Action::Run && (!request.folder.isEmpty() || !request.missing.isEmpty()))
        waiting_ = Waiting{request, handOver};
    // The window, or the dialog open over it, comes to the front at once.
    QWidget* front = QApplication::activeModalWidget();
    if (!front && main_.isVisible())
        front = &main_;
    bringToFront(front, handOver.startupId, handOver.activationToken);
    showWaiting();
}

void HandOverTarget::showWaiting()
{
    if (!waiting_)
        return;
    if (QApplication::activeModalWidget()) {
        waiting_->deferred = true;
        retry_->start();
        return;
    }
    retry_->stop();
    const Waiting w = *std::exchange(waiting_, std::nullopt);
    const StartRequest& request = w.request;
    // Once a dialog has gone, the window it covered comes forward itself.
    if (w.deferred && main_.isVisible())
        bringToFront(&main_, w.handOver.startupId, w.handOver.activationToken);
    if (!request.folder.isEmpty())
        main_.openAtStart(request.folder, request.file);
    else
        messages_.warn(&main_, QStringLiteral("%1 does not exist.").arg(displayName(request.missing)),
                       QStringLiteral("Marrowfen Browser"));
}

} // namespace mf
