#include "PortalDesktop.h"

#include "desktops/PortalWallpaperCall.h"

#include <QTimer>

namespace mf {

namespace {

constexpr int kReadBackTries = 20;
constexpr int kReadBackPauseMs = 150;

QString targetWord(BackgroundTarget target)
{
    switch (target) {
    case BackgroundTarget::LockScreen:
        return QStringLiteral("lockscreen");
    case BackgroundTarget::Both:
        return QStringLiteral("both");
    case BackgroundTarget::Desktop:
        break;
    }
    return QStringLiteral("background");
}

} // namespace

PortalDesktop::PortalDesktop(DesktopSession session, std::unique_ptr<GSettingsDesktop> gnome, QObject* parent)
    : QObject(parent), session_(std::move(session)), gnome_(std::move(gnome))
{
}

PortalDesktop::~PortalDesktop() = default;

void PortalDesktop::finish(const BackgroundResult& result)
{
    if (!done_)
        return;
    Done done = std::move(done_);
    done_ = nullptr;
    done(result);
}

QStringList PortalDesktop::shown()
{
    return gnome_ ? gnome_->shown() : QStringList();
}

void PortalDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    // GNOME's lock screen has no portal way that its backend honours, nor
    // has one style's picture alone (its backend sets both).
    if (gnome_ && (request.target == BackgroundTarget::LockScreen || request.style != BackgroundStyle::Both)) {
        gnome_->set(path, request, std::move(done));
        return;
    }
    if (gnome_) {
        // What follows the portal is checked before it is asked, and what
        // the portal changes is recorded, to be put back should that fail.
        if (const QString why = gnome_->unwritable(request, request.setsLockScreen()); !why.isEmpty()) {
            done({false, why});
            return;
        }
        before_ = gnome_->recordPictures();
    }
    done_ = std::move(done);
    auto* call = new PortalWallpaperCall(session_.bus, session_.portalTimeoutMs, this);
    const QString setOn = gnome_ ? QStringLiteral("background") : targetWord(request.target);
    call->start(path, setOn, request.parentWindow,
                [this, path, request](PortalWallpaperCall::Outcome outcome, const QString& detail) {
                    afterPortal(path, request, static_cast<int>(outcome), detail);
                });
}

void PortalDesktop::afterPortal(const QString& path, const BackgroundRequest& request, int outcome,
                                const QString& detail)
{
    using O = PortalWallpaperCall::Outcome;
    switch (static_cast<O>(outcome)) {
    case O::Set:
        if (!gnome_) {
            // A desktop the program does not know: the portal's word is all there is.
            finish({true, {}});
            return;
        }
        verify(path, request, kReadBackTries);
        return;
    case O::Absent:
        if (gnome_) {
            gnome_->set(path, request, [this](const BackgroundResult& r) { finish(r); });
            return;
        }
        finish({false, session_.currentDesktop.isEmpty()
                           ? QStringLiteral("This desktop cannot have its background set from here: it offers no "
                                            "portal for it, and it does not say which desktop it is.")
                           : QStringLiteral("This desktop (%1) cannot have its background set from here: it offers "
                                            "no portal for it.")
                                 .arg(session_.currentDesktop)});
        return;
    case O::Cancelled:
        finish({false, QStringLiteral("Setting the background was cancelled.")});
        return;
    case O::Denied:
        finish({false, QStringLiteral("The desktop refused at once: when it once asked whether programs may set the "
                                      "background, the answer was Deny, and it keeps that answer. To allow it again, "
                                      "change it in the desktop's privacy settings, or forget the answer with: "
                                      "flatpak permission-remove wallpaper wallpaper")});
        return;
    case O::Refused:
        finish({false, QStringLiteral("The desktop portal could not set the background.")});
        return;
    case O::NoAnswer:
        finish({false, QStringLiteral("The desktop portal did not answer within %1 seconds.")
                           .arg(session_.portalTimeoutMs / 1000)});
        return;
    case O::Failed:
        finish({false, QStringLiteral("The desktop portal refused: %1").arg(detail)});
        return;
    }
}

void PortalDesktop::verify(const QString& path, const BackgroundRequest& request, int triesLeft)
{
    // GNOME's backend answers before dconf has written its change: read
    // again a few times, from the event loop, before calling it a failure.
    const BackgroundResult picture = gnome_->checkPicture(path);
    if (!picture.ok && triesLeft > 1) {
        QTimer::singleShot(kReadBackPauseMs, this,
                           [this, path, request, triesLeft] { verify(path, request, triesLeft - 1); });
        return;
    }
    if (!picture.ok) {
        gnome_->putBack(before_);
        finish(picture);
        return;
    }
    // The portal takes no fit and GNOME's backend sets no lock screen:
    // those go to GNOME's settings; when they fail, the portal's change too
    // is put back.
    const BackgroundResult rest = gnome_->apply(path, request, false, request.setsLockScreen());
    if (!rest.ok)
        gnome_->putBack(before_);
    finish(rest);
}

} // namespace mf
