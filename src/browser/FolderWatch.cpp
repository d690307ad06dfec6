/*
 * Turns inotify events or repeated stats of a folder into the changed signal. watch arms on the
 * pool and settles the mode. With inotify, readEvents drains the descriptor and starts batch_,
 * whose end emits changed through report; with polling, poll compares each new stamp with stamp_
 * and emits changed itself. The pool's jobs work on copies, and the members change on this
 * object's thread.
 */
#include "browser/FolderWatch.h"

#include "core/NativePath.h"

#include <QSocketNotifier>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace mf {

namespace {

constexpr int kBatchMs = 150;
// IN_ONLYDIR is no event but a condition: adding the watch fails when the path is not a folder,
// and watch then falls back to polling.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose other clients' changes inotify never sees.
bool seenOnlyByPolling(long type)
{
    switch (static_cast<unsigned long>(type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, bindfs, gvfs, rclone...)
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

} // namespace

FolderWatch::FolderWatch(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
    // Must not block, as readEvents reads until nothing is left. If this fails, fd_ stays -1 and
    // folders are polled.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    }
    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, &FolderWatch::report);
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, &FolderWatch::poll);
}

FolderWatch::~FolderWatch()
{
    latest_.drop();
    // The pool is finished before the descriptor is closed, since an arming job may still be using
    // it by number.
    pool_.clear();
    pool_.waitForDone();
    if (fd_ >= 0)
        ::close(fd_);
}

void FolderWatch::setPollPeriods(int firstMs, int longestMs)
{
    firstPeriodMs_ = firstMs;
    longestPeriodMs_ = longestMs;
}

FolderWatch::FolderStamp FolderWatch::stampOf(const QString& folder)
{
    struct stat st {};
    // A failed stat gives a stamp with ok false. Two such stamps are equal, so a folder that goes
    // away is reported once, and again when it is back.
    if (::stat(pathToNative(folder).constData(), &st) != 0)
        return {};
    return {true, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, qint64(st.st_ino)};
}

void FolderWatch::unwatch()
{
    if (wd_ >= 0 && fd_ >= 0)
        inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    mode_ = Mode::None;
    batch_.stop();
    poll_.stop();
}

void FolderWatch::watch(const QString& folder)
{
    unwatch();
    folder_ = folder;
    const LatestRequest::Ticket ticket = latest_.issue();
    if (folder.isEmpty()) {
        latest_.drop();
        return;
    }
    // statfs and inotify_add_watch look the path up: on a hung mount they
    // wait as long, so they run on the pool.
    const int fd = fd_;
    runForLatest(
        pool_, this, ticket,
        [folder, fd] {
            Arming a;
            const QByteArray path = pathToNative(folder);
            struct statfs fs {};
            // When statfs fails the folder is not taken for remote; whether a watch can be added
            // then decides.
            const bool remote = ::statfs(path.constData(), &fs) == 0 && seenOnlyByPolling(long(fs.f_type));
            if (!remote && fd >= 0) {
                a.wd = inotify_add_watch(fd, path.constData(), kEvents);
                if (a.wd >= 0) {
                    a.mode = Mode::Inotify;
                    return a;
                }
            }
            a.mode = Mode::Polling;
            a.stamp = stampOf(folder);
            return a;
        },
        [this](const LatestRequest::Ticket& t, Arming&& a) {
            if (!latest_.accept(t)) {
                if (a.wd >= 0 && fd_ >= 0)
                    inotify_rm_watch(fd_, a.wd);
                return;
            }
            mode_ = a.mode;
            wd_ = a.wd;
            stamp_ = a.stamp;
            if (mode_ == Mode::Polling)
                poll_.start(firstPeriodMs_);
            emit armed();
        });
}

bool FolderWatch::changePending() const
{
    if (batch_.isActive())
        return true;
    // A timeout of 0 asks whether events wait without blocking or reading them.
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, 0) > 0;
}

void FolderWatch::readEvents()
{
    alignas(struct inotify_event) char buf[16384];
    bool ours = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + i);
            // Events vary in length: a 16-byte header and then ev->len bytes of name, so one with
            // a len of 16 moves i by 32.
            i += ssize_t(sizeof(struct inotify_event)) + ev->len;
            // Events of a watch given up since are left alone; an overflow
            // (no watch named) means anything may have changed.
            if (ev->mask & IN_Q_OVERFLOW) {
                ours = true;
            } else if (wd_ >= 0 && ev->wd == wd_) {
                ours = true;
                // The kernel has already removed this watch, so unwatch must not remove it again.
                if (ev->mask & IN_IGNORED)
                    wd_ = -1; // the folder itself went away
            }
        }
    }
    // A running batch is not restarted, or a steady stream of events would put the report off for
    // as long as it lasts.
    if (ours && !batch_.isActive())
        batch_.start();
}

void FolderWatch::report()
{
    emit changed();
}

void FolderWatch::poll()
{
    if (polling_ || mode_ != Mode::Polling)
        return;
    polling_ = true;
    runThenDeliver(
        pool_, this, [folder = folder_] { return std::make_pair(folder, stampOf(folder)); },
        [this](std::pair<QString, FolderStamp>&& r) {
            polling_ = false;
            if (mode_ != Mode::Polling || r.first != folder_)
                return;
            // Each quiet stat makes the wait half as long again: 2000, 3000, 4500, 6750, then
            // 10000 ms, where the longest period caps it. A change brings it back to the first
            // period.
            int next = std::min(longestPeriodMs_, poll_.interval() * 3 / 2);
            if (!(r.second == stamp_)) {
                stamp_ = r.second;
                next = firstPeriodMs_;
                emit changed();
            }
            poll_.start(std::max(firstPeriodMs_, next));
        });
}

} // namespace mf
