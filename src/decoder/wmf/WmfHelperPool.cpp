#include "decoder/wmf/WmfHelperPool.h"

#include "wmfcommon/WmfProtocol.h"
#include "wmfcommon/WmfSandboxFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mf::wmf {

using Clock = std::chrono::steady_clock;

struct WmfHelperPool::Helper {
    pid_t pid = -1;
    int fd = -1;
    bool sandboxed = false;
};

namespace {

constexpr std::chrono::milliseconds kStartLimit{5000};
// The descriptors a helper starts with: its socket, and bubblewrap's filter.
constexpr int kSocketFd = 3;
constexpr int kFilterFd = 4;

// Waits until fd is ready for the given events or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n > 0)
            return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0;
    }
}

bool sendUntil(int fd, const char* p, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

bool recvUntil(int fd, char* p, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= std::size_t(n);
            continue;
        }
        if (n == 0)
            return false; // the helper went away
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

std::vector<std::string> sandboxArguments(const std::string& bwrap, const std::string& helper)
{
    std::vector<std::string> a = {
        bwrap, "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
        "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin", "--ro-bind-try", "/etc/fonts", "/etc/fonts",
        "--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig", "--proc", "/proc",
        // Only the devices rendering reads: no terminal.
        "--dev-bind", "/dev/null", "/dev/null", "--dev-bind", "/dev/zero", "/dev/zero", "--dev-bind", "/dev/urandom",
        "/dev/urandom", "--tmpfs", "/tmp", "--unshare-all", "--cap-drop", "ALL", "--seccomp", std::to_string(kFilterFd),
        "--clearenv", "--setenv", "HOME", "/tmp", "--setenv", "XDG_RUNTIME_DIR", "/tmp", "--setenv", "QT_QPA_PLATFORM",
        "offscreen", "--setenv", "LANG", "C.UTF-8", "--chdir", "/tmp"};
    // The helper itself, when it lives outside /usr (a build tree).
    if (helper.rfind("/usr/", 0) != 0) {
        a.insert(a.end(), {"--ro-bind", helper, helper});
    }
    a.push_back(helper);
    return a;
}

} // namespace

WmfHelperPool::WmfHelperPool(Config config) : config_(std::move(config)) {}

WmfHelperPool::~WmfHelperPool()
{
    std::lock_guard lock(mutex_);
    for (auto& h : idle_)
        kill(*h);
    idle_.clear();
}

QString WmfHelperPool::defaultHelperPath()
{
    const QByteArray env = qgetenv("MF_WMF_HELPER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QStringList candidates = {
        dir + QStringLiteral("/marrowfen-wmf-helper"),
        dir + QStringLiteral("/../libexec/marrowfen-browser/marrowfen-wmf-helper"),
        dir + QStringLiteral("/../lib/marrowfen-browser/marrowfen-wmf-helper"),
    };
    for (const QString& c : candidates) {
        if (QFileInfo(c).isExecutable())
            return QDir::cleanPath(c);
    }
    return QDir::cleanPath(candidates.first());
}

WmfHelperPool& WmfHelperPool::shared()
{
    static WmfHelperPool pool([] {
        Config c;
        c.helperPath = defaultHelperPath();
        c.trySandbox = qgetenv("MF_WMF_NO_SANDBOX").isEmpty();
        return c;
    }());
    return pool;
}

bool WmfHelperPool::sandboxed() const
{
    std::lock_guard lock(mutex_);
    return sandboxState_ == 1;
}

int WmfHelperPool::helpersStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

QString WmfHelperPool::confinementReport(QString* error)
{
    std::unique_ptr<Helper> h;
    if (config_.trySandbox)
        h = spawn(true, error, "--confinement-report");
    if (!h)
        h = spawn(false, error, "--confinement-report");
    if (!h)
        return {};
    QByteArray line;
    char c = 0;
    const Clock::time_point deadline = Clock::now() + kStartLimit;
    while (recvUntil(h->fd, &c, 1, deadline) && c != '\n')
        line += c;
    kill(*h);
    return QString::fromLatin1(line);
}

void WmfHelperPool::kill(Helper& h)
{
    if (h.fd >= 0) {
        ::close(h.fd);
        h.fd = -1;
    }
    if (h.pid > 0) {
        // The helper leads its own process group; inside the sandbox the
        // group holds bubblewrap and everything it started.
        ::kill(-h.pid, SIGKILL);
        ::kill(h.pid, SIGKILL);
        while (::waitpid(h.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        h.pid = -1;
    }
}

std::unique_ptr<WmfHelperPool::Helper> WmfHelperPool::spawn(bool sandbox, QString* error, const char* mode)
{
    const std::string helperPath = QFile::encodeName(config_.helperPath).toStdString();
    if (!QFileInfo(config_.helperPath).isExecutable()) {
        *error = QStringLiteral("metafile helper not found at %1").arg(config_.helperPath);
        return nullptr;
    }
    std::vector<std::string> args;
    if (sandbox) {
        const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        if (bwrap.isEmpty()) {
            *error = QStringLiteral("bubblewrap not installed");
            return nullptr;
        }
        args = sandboxArguments(QFile::encodeName(bwrap).toStdString(), helperPath);
    } else {
        args = {helperPath};
    }
    args.push_back("--fd=" + std::to_string(kSocketFd));
    if (mode)
        args.push_back(mode);
    args.push_back("--memory-mib=" + std::to_string(config_.memoryMiB));
    args.push_back("--cpu-seconds=" + std::to_string(config_.cpuSeconds));
    args.push_back("--budget-ms=" + std::to_string(config_.budgetMs));
    if (sandbox)
        args.push_back("--sandboxed");
    std::vector<char*> argv;
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // The system-call filter travels to bubblewrap in a memory file.
    int filter = -1;
    if (sandbox) {
        filter = ::memfd_create("marrowfen-wmf-filter", MFD_CLOEXEC);
        if (filter < 0 || !exportSandboxFilter(filter) || ::lseek(filter, 0, SEEK_SET) != 0) {
            if (filter >= 0)
                ::close(filter);
            ::close(sv[0]);
            ::close(sv[1]);
            *error = QStringLiteral("the system-call filter could not be built");
            return nullptr;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], kSocketFd);
    if (filter >= 0)
        posix_spawn_file_actions_adddup2(&actions, filter, kFilterFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (filter >= 0)
        ::close(filter);
    if (rc != 0) {
        ::close(sv[0]);
        *error = QStringLiteral("cannot start the metafile helper: %1").arg(QString::fromLocal8Bit(std::strerror(rc)));
        return nullptr;
    }
    auto h = std::make_unique<Helper>();
    h->pid = pid;
    h->fd = sv[0];
    h->sandboxed = sandbox;

    HelloHeader hello{};
    if (!recvUntil(h->fd, reinterpret_cast<char*>(&hello), sizeof hello, Clock::now() + kStartLimit) ||
        hello.magic != kHelloMagic) {
        kill(*h);
        *error = sandbox ? QStringLiteral("the metafile helper did not start inside bubblewrap")
                         : QStringLiteral("the metafile helper did not start");
        return nullptr;
    }
    return h;
}

std::unique_ptr<WmfHelperPool::Helper> WmfHelperPool::acquire(QString* error)
{
    std::unique_lock lock(mutex_);
    while (true) {
        while (!idle_.empty()) {
            std::unique_ptr<Helper> h = std::move(idle_.front());
            idle_.pop_front();
            // An idle helper has nothing to say; readable means it has gone.
            pollfd p{h->fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                return h;
            --running_;
            kill(*h);
        }
        if (running_ < config_.maxHelpers)
            break;
        available_.wait(lock);
    }
    ++running_;
    int state = sandboxState_;
    lock.unlock();

    std::unique_ptr<Helper> h;
    if (config_.trySandbox && state != 0) {
        QString sandboxError;
        h = spawn(true, &sandboxError);
        if (state == -1) {
            // Decided once: bubblewrap either works here or it does not.
            bool decidedHere = false;
            {
                std::lock_guard g(mutex_);
                if (sandboxState_ == -1) {
                    sandboxState_ = h ? 1 : 0;
                    decidedHere = true;
                }
            }
            if (!h) {
                // Said once, on standard error: every later helper starts the same way.
                if (decidedHere)
                    std::fprintf(stderr, "marrowfen-browser: metafiles are drawn without a sandbox (%s)\n",
                                 qPrintable(sandboxError));
                h = spawn(false, error);
            }
        } else if (!h) {
            *error = sandboxError;
        }
    } else {
        h = spawn(false, error);
    }

    lock.lock();
    if (!config_.trySandbox && sandboxState_ == -1)
        sandboxState_ = 0;
    if (h) {
        ++started_;
    } else {
        --running_;
        available_.notify_one();
    }
    return h;
}

void WmfHelperPool::release(std::unique_ptr<Helper> helper)
{
    std::lock_guard lock(mutex_);
    if (helper) {
        idle_.push_back(std::move(helper));
    } else {
        --running_;
    }
    available_.notify_one();
}

HelperResult WmfHelperPool::render(const QByteArray& bytes, QSize requestedSize)
{
    HelperResult result;
    if (bytes.size() > qsizetype(kMaxRequestBytes)) {
        result.outcome = HelperResult::Outcome::Damaged;
        result.detail = QStringLiteral("metafile too large");
        return result;
    }
    QString error;
    std::unique_ptr<Helper> h = acquire(&error);
    if (!h) {
        result.detail = error;
        return result;
    }

    auto fail = [&](const QString& why) {
        kill(*h);
        release(nullptr);
        result.outcome = HelperResult::Outcome::HelperFailed;
        result.detail = why;
        return result;
    };

    const auto deadline = Clock::now() + config_.wallLimit;
    RequestHeader req;
    req.width = std::clamp(requestedSize.width(), 0, kMaxRenderSide);
    req.height = std::clamp(requestedSize.height(), 0, kMaxRenderSide);
    req.byteCount = std::uint32_t(bytes.size());
    if (!sendUntil(h->fd, reinterpret_cast<const char*>(&req), sizeof req, deadline) ||
        !sendUntil(h->fd, bytes.constData(), std::size_t(bytes.size()), deadline))
        return fail(QStringLiteral("the metafile helper stopped reading"));

    ReplyHeader reply{};
    if (!recvUntil(h->fd, reinterpret_cast<char*>(&reply), sizeof reply, deadline))
        return fail(Clock::now() >= deadline ? QStringLiteral("the metafile helper ran out of time")
                                             : QStringLiteral("the metafile helper died"));
    // The helper is no more trusted than the file it read.
    const bool sane = reply.magic == kReplyMagic && reply.width >= 0 && reply.height >= 0 &&
                      reply.width <= kMaxRenderSide && reply.height <= kMaxRenderSide &&
                      std::int64_t(reply.width) * reply.height <= kMaxRenderPixels && reply.naturalWidth >= 0 &&
                      reply.naturalHeight >= 0 && reply.naturalWidth <= 65536 && reply.naturalHeight <= 65536 &&
                      (reply.status != kReplyOk || (reply.width > 0 && reply.height > 0));
    if (!sane)
        return fail(QStringLiteral("the metafile helper sent a malformed reply"));

    if (reply.status == kReplyOk) {
        QImage image(reply.width, reply.height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return fail(QStringLiteral("no memory for the rendered metafile"));
        for (int y = 0; y < reply.height; ++y) {
            if (!recvUntil(h->fd, reinterpret_cast<char*>(image.scanLine(y)), std::size_t(reply.width) * 4, deadline))
                return fail(QStringLiteral("the metafile helper died while sending pixels"));
        }
        result.outcome = HelperResult::Outcome::Rendered;
        result.image = image;
        result.naturalSize = QSize(reply.naturalWidth, reply.naturalHeight);
    } else if (reply.status == kReplyNotMetafile) {
        result.outcome = HelperResult::Outcome::NotMetafile;
    } else {
        result.outcome = HelperResult::Outcome::Damaged;
        result.detail =
            QStringLiteral("metafile refused (status %1, player error %2)").arg(reply.status).arg(reply.playerError);
    }
    release(std::move(h));
    return result;
}

} // namespace mf::wmf
