#include "helpers/pool/HelperProcess.h"

#include "helpers/pool/SpawnThread.h"
#include "helpers/wire/Greeting.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mf::helpers {

namespace {

// How long a helper may take to start and greet.
constexpr std::chrono::milliseconds kStartLimit{5000};
// The descriptors a helper starts with: its socket, and bubblewrap's filter.
constexpr int kSocketFd = 3;
constexpr int kFilterFd = 4;

// All a helper's environment: nothing of the program's (its display, its
// session bus, its home) reaches it.
const std::vector<std::pair<std::string, std::string>> kHelperEnvironment = {
    {"QT_QPA_PLATFORM", "offscreen"},
    {"LANG", "C.UTF-8"},
    // Fewer malloc arenas keep the address space small under RLIMIT_AS.
    {"MALLOC_ARENA_MAX", "1"},
};

std::vector<std::string> sandboxArguments(const std::string& bwrap, const std::string& helper)
{
    std::vector<std::string> a = {
        bwrap, "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
        "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin", "--ro-bind-try", "/etc/fonts", "/etc/fonts",
        "--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig", "--proc", "/proc",
        // Only the devices rendering reads: no terminal.
        "--dev-bind", "/dev/null", "/dev/null", "--dev-bind", "/dev/zero", "/dev/zero", "--dev-bind", "/dev/urandom",
        "/dev/urandom", "--tmpfs", "/tmp", "--unshare-all", "--new-session", "--die-with-parent", "--cap-drop", "ALL",
        "--seccomp", std::to_string(kFilterFd), "--chdir", "/tmp", "--clearenv"};
    for (const auto& [name, value] : kHelperEnvironment)
        a.insert(a.end(), {"--setenv", name, value});
    // The helper itself, when it lives outside /usr (a build tree).
    if (helper.rfind("/usr/", 0) != 0) {
        a.insert(a.end(), {"--ro-bind", helper, helper});
    }
    a.push_back(helper);
    return a;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const Launch& launch, QString* error, bool* helperFault)
{
    *helperFault = false;
    const std::string helperPath = QFile::encodeName(launch.path).toStdString();
    if (!QFileInfo(launch.path).isExecutable()) {
        *helperFault = true;
        *error = QStringLiteral("%1 not found at %2").arg(launch.name, launch.path);
        return nullptr;
    }
    const bool bubblewrap = launch.sandbox == Sandbox::Bubblewrap;
    std::vector<std::string> args;
    if (bubblewrap) {
        const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        if (bwrap.isEmpty()) {
            *error = QStringLiteral("bubblewrap is not installed");
            return nullptr;
        }
        args = sandboxArguments(QFile::encodeName(bwrap).toStdString(), helperPath);
    } else {
        args = {helperPath};
    }
    args.push_back("--fd=" + std::to_string(kSocketFd));
    args.push_back(std::string("--confinement=") + sandboxName(launch.sandbox));
    args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv = pointersTo(args);
    std::vector<std::string> env;
    for (const auto& [name, value] : kHelperEnvironment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp = pointersTo(env);

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // A blocking receive from the helper ends at the wall-clock limit too:
    // a reply can be waited for in one call, with no poll before it.
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(launch.receiveTimeout).count();
    const timeval timeout{time_t(limit / 1000000), suseconds_t(limit % 1000000)};
    ::setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The system-call filter travels to bubblewrap in a memory file.
    int filter = -1;
    if (bubblewrap) {
        filter = ::memfd_create("marrowfen-helper-filter", MFD_CLOEXEC);
        if (filter < 0 || !exportSandboxFilter(filter, launch.profile) || ::lseek(filter, 0, SEEK_SET) != 0) {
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
    // Nothing else the program holds: a descriptor it was started with and
    // left open (a launcher's file, a socket) would otherwise pass on.
    posix_spawn_file_actions_addclosefrom_np(&actions, (filter >= 0 ? kFilterFd : kSocketFd) + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own session (and so its own process group, which end() ends
    // whole): no controlling terminal, nothing of the program's job control.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = 0;
    SpawnThread::run([&] { rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (filter >= 0)
        ::close(filter);
    if (rc != 0) {
        ::close(sv[0]);
        *error = QStringLiteral("cannot start the %1: %2").arg(launch.name, QString::fromLocal8Bit(std::strerror(rc)));
        return nullptr;
    }
    std::unique_ptr<HelperProcess> h(new HelperProcess(pid, sv[0]));

    // The helper greets once confined; without the confinement this path
    // promises, it does no work.
    HelloHeader hello{};
    hello.magic = 0;
    const std::int32_t needed = kHelloFiltered | (launch.sandbox == Sandbox::Landlock ? kHelloLandlock : 0);
    if (!receiveUntil(h->fd_, &hello, sizeof hello, Clock::now() + kStartLimit) || hello.magic != kHelloMagic ||
        (hello.flags & needed) != needed) {
        const int status = h->end();
        // Confined by Landlock alone, a helper that cannot confine itself
        // exits with kHelperUnconfined; any other failure is the helper's.
        if (!bubblewrap && hello.magic != kHelloMagic)
            *helperFault = !(WIFEXITED(status) && WEXITSTATUS(status) == kHelperUnconfined);
        *error = bubblewrap ? QStringLiteral("the %1 did not start inside bubblewrap").arg(launch.name)
                 : launch.sandbox == Sandbox::Landlock
                     ? QStringLiteral("the %1 could not confine itself with Landlock").arg(launch.name)
                     : QStringLiteral("the %1 could not confine itself").arg(launch.name);
        return nullptr;
    }
    return h;
}

HelperProcess::~HelperProcess()
{
    end();
}

bool HelperProcess::goneWhileIdle() const
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

QByteArray HelperProcess::readUntilEnd(int* status)
{
    const Clock::time_point deadline = Clock::now() + kStartLimit;
    QByteArray said;
    char buffer[4096];
    while (waitFor(fd_, POLLIN, deadline)) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        said.append(buffer, n);
    }
    // Having said all, it ends by itself.
    const int ended = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (ended >= 0) {
        waitFor(ended, POLLIN, deadline);
        ::close(ended);
    }
    *status = end();
    return said;
}

int HelperProcess::end()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    int status = -1;
    if (pid_ > 0) {
        // The helper leads its own session and process group; inside the
        // sandbox the group holds bubblewrap and everything it started. (A
        // helper that has already exited keeps its exit status.)
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status;
}

} // namespace mf::helpers
