/*
 * Starts confined helper processes, keeps idle ones for reuse and lends them out for one
 * conversation each over a socket. render() and exchange() take a helper with acquire(), talk to
 * it until a deadline, then hand it back with release(), or kill it and release just its slot. The
 * first use has decide() try the configured sandboxes in order; once made, the choice holds for
 * the pool's life. mutex_ guards the idle list, the counts and the choice, but is not held while a
 * helper starts; decideMutex_, taken before it, admits one deciding thread at a time.
 */
#include "decoder/wmf/WmfHelperPool.h"

#include "core/ThreadPriority.h"
#include "wmfcommon/WmfProtocol.h"
#include "wmfcommon/WmfSandboxFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mf::wmf {

using Clock = WmfHelperPool::Clock;

// One helper process and the program's end of its socket. There is no destructor to end the
// process: whoever holds a Helper must pass it to release() or kill(). -1 marks a part already
// gone.
struct WmfHelperPool::Helper {
    pid_t pid = -1;
    int fd = -1;
};

namespace {

// Bounds the wait for a new helper's hello, and separately the whole of a talk() conversation.
constexpr std::chrono::milliseconds kStartLimit{5000};
// The descriptors a helper starts with: its socket, and bubblewrap's filter.
constexpr int kSocketFd = 3;
// Must stay directly above kSocketFd: spawn() closes all descriptors past the last one in use.
constexpr int kFilterFd = 4;

// Waits until fd is ready for the given events or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    // The time left is worked out anew on each turn, so interrupted or sliced waits do not stretch
    // the deadline. It is cut to whole milliseconds: with 0.9 ms left the wait is over.
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        // Slices of at most a second also keep the 64-bit remainder within poll's int.
        const int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A hang-up or error counts as ready too, so that the caller's next send or recv meets it
        // at once instead of waiting out the deadline.
        if (n > 0)
            return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0;
    }
}

// Sends first and polls only when the socket is full, so the deadline matters only once the helper
// stops reading. MSG_NOSIGNAL makes a dead helper a failed send; otherwise SIGPIPE could end the
// program.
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

// Fills the whole buffer or returns false, in which case the buffer may already hold part of the
// data.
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

// Runs work on one thread that lives as long as the program. A helper is
// started there: bubblewrap's --die-with-parent (PR_SET_PDEATHSIG) ends it
// when the *thread* that started it ends, and the threads that ask for
// pictures (a thread pool's, a prefetch's) come and go.
class SpawnThread {
public:
    // Returns once work has run, so work may capture the caller's locals by reference. It must not
    // call run() itself: the one thread would wait for itself.
    static void run(const std::function<void()>& work)
    {
        static SpawnThread* const thread = new SpawnThread; // never destroyed: it must outlive every helper
        thread->call(work);
    }

private:
    SpawnThread()
    {
        std::thread([this] { loop(); }).detach();
    }

    void call(const std::function<void()>& work)
    {
        // The queue holds bare pointers, valid because the caller stays here until its work is
        // done. Work runs in queue order, so a count is enough to know when: if five were queued
        // before, this ticket is 6, and the wait ends when finished_ reaches 6.
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = ++queued_;
        queue_.push_back(&work);
        wake_.notify_all();
        done_.wait(lock, [&] { return finished_ >= ticket; });
    }

    void loop()
    {
        // Helpers start their own sessions, so the lower priority of the
        // threads that ask for pictures does not reach them; they inherit
        // this thread's, below the program's window.
        lowerThisThreadPriority(BackgroundWork::Ahead);
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            const std::function<void()>* work = queue_.front();
            queue_.pop_front();
            // Unlocked while the work runs, so that other threads can queue theirs meanwhile.
            lock.unlock();
            (*work)();
            lock.lock();
            ++finished_;
            // Waiters hold different tickets, so all are woken and each checks its own.
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<const std::function<void()>*> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t finished_ = 0;
};

// All a helper's environment: nothing of the program's (its display, its
// session bus, its home) reaches it.
const std::vector<std::pair<std::string, std::string>> kHelperEnvironment = {
    {"QT_QPA_PLATFORM", "offscreen"},
    {"LANG", "C.UTF-8"},
    // Fewer malloc arenas keep the address space small under RLIMIT_AS.
    {"MALLOC_ARENA_MAX", "1"},
};

// Builds the bubblewrap command line up to the helper's path. bubblewrap carries out its file
// system options in the order given, so the order here matters.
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
    // These have to follow --clearenv, which would wipe them.
    for (const auto& [name, value] : kHelperEnvironment)
        a.insert(a.end(), {"--setenv", name, value});
    // The helper itself, when it lives outside /usr (a build tree).
    if (helper.rfind("/usr/", 0) != 0) {
        // Bound after --tmpfs /tmp: a build tree under /tmp would otherwise be hidden by the empty
        // one.
        a.insert(a.end(), {"--ro-bind", helper, helper});
    }
    // The path ends bubblewrap's own options; what spawn() appends after it reaches the helper as
    // the helper's arguments.
    a.push_back(helper);
    return a;
}

} // namespace

WmfHelperPool::WmfHelperPool(Config config) : config_(std::move(config)) {}

// Ends the idle helpers only. A lent one belongs to the call using it, so no call may still be
// running on the pool.
WmfHelperPool::~WmfHelperPool()
{
    std::lock_guard lock(mutex_);
    for (auto& h : idle_)
        kill(*h);
    idle_.clear();
}

// A path in the environment wins and is returned as it stands; spawn() finds out whether it can be
// executed. After that the first executable candidate is taken.
QString WmfHelperPool::findProgram(const char* envName, const QString& name, const QString& builtAt)
{
    const QByteArray env = qgetenv(envName);
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList candidates = {
        dir + QLatin1Char('/') + name,
        dir + QStringLiteral("/../libexec/marrowfen-browser/") + name,
        dir + QStringLiteral("/../lib/marrowfen-browser/") + name,
    };
    // Tests and benchmarks run from the build tree, away from the program.
    if (!builtAt.isEmpty())
        candidates << builtAt;
    for (const QString& c : std::as_const(candidates)) {
        if (QFileInfo(c).isExecutable())
            return QDir::cleanPath(c);
    }
    // With none found, the installed place is still returned, so that spawn()'s error can name a
    // path.
    return QDir::cleanPath(candidates.first());
}

QString WmfHelperPool::defaultHelperPath()
{
    return findProgram("MF_WMF_HELPER", QStringLiteral("marrowfen-wmf-helper"), QStringLiteral(MF_BUILD_WMF_HELPER));
}

// The environment is read once, when the pool is first used. An empty sandbox list ("none") leaves
// decide() nothing to try; a value other than the two tested keeps the configuration's own list.
WmfHelperPool& WmfHelperPool::shared()
{
    static WmfHelperPool pool([] {
        Config c;
        c.helperPath = defaultHelperPath();
        const QByteArray only = qgetenv("MF_WMF_SANDBOX");
        if (only == "landlock")
            c.sandboxes = {Sandbox::Landlock};
        else if (only == "none")
            c.sandboxes = {};
        return c;
    }());
    return pool;
}

const char* WmfHelperPool::sandboxName(Sandbox sandbox)
{
    switch (sandbox) {
    case Sandbox::Undecided:
        break;
    case Sandbox::Bubblewrap:
        return "bubblewrap";
    case Sandbox::Landlock:
        return "landlock";
    case Sandbox::None:
        return "none";
    }
    return "undecided";
}

// Forces the choice if it is still open, which may take as long as starting helpers does.
// Undecided comes back when the helper itself could not be started; the next call then tries
// again.
WmfHelperPool::Sandbox WmfHelperPool::sandbox()
{
    {
        std::lock_guard lock(mutex_);
        if (sandbox_ != Sandbox::Undecided)
            return sandbox_;
    }
    QString error;
    // The helper that proved the sandbox is kept as an idle one. running_ counts idle helpers as
    // well as lent ones, so it goes up here too.
    if (std::unique_ptr<Helper> h = decide(&error)) {
        std::lock_guard lock(mutex_);
        ++running_;
        ++started_;
        idle_.push_back(std::move(h));
    }
    std::lock_guard lock(mutex_);
    return sandbox_;
}

int WmfHelperPool::helpersStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

// Starts a helper of its own with extra arguments, outside the idle list and the counts, and
// returns all it writes until it closes its end or the time is up. status receives the raw waitpid
// status, to be read with WIFEXITED and its kin; it is left alone when no helper started.
QByteArray WmfHelperPool::talk(const std::vector<std::string>& arguments, QString* error, int* status)
{
    const Sandbox where = sandbox();
    if (where == Sandbox::None || where == Sandbox::Undecided) {
        *error = where == Sandbox::None ? QStringLiteral("no sandbox is available")
                                        : QStringLiteral("the %1 did not start").arg(config_.name);
        return {};
    }
    std::unique_ptr<Helper> h = spawn(where, error, arguments);
    if (!h)
        return {};
    QByteArray said;
    char buffer[4096];
    const Clock::time_point deadline = Clock::now() + kStartLimit;
    while (waitFor(h->fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(h->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        said.append(buffer, n);
    }
    // Having said all, it ends by itself: its own exit status (a filter's
    // SIGSYS, say) is what the caller reads, not the kill's.
    const int ended = int(::syscall(SYS_pidfd_open, h->pid, 0));
    // A pidfd turns readable when the process ends but does not reap it, so kill() can still
    // collect the status. Should pidfd_open fail, the helper is killed without this wait.
    if (ended >= 0) {
        waitFor(ended, POLLIN, deadline);
        ::close(ended);
    }
    const int exitStatus = kill(*h);
    if (status)
        *status = exitStatus;
    return said;
}

// Closes the socket, ends the process and reaps it, returning the raw waitpid status, or -1 if
// there was none to reap. Both fields are reset, so a second call does nothing.
int WmfHelperPool::kill(Helper& h)
{
    if (h.fd >= 0) {
        ::close(h.fd);
        h.fd = -1;
    }
    int status = -1;
    if (h.pid > 0) {
        // The helper leads its own session and process group; inside the
        // sandbox the group holds bubblewrap and everything it started. (A
        // helper that has already exited keeps its exit status.)
        ::kill(-h.pid, SIGKILL);
        ::kill(h.pid, SIGKILL);
        // Reaped only after both signals: until then the system cannot give the pid to another
        // process, which the signals would hit.
        while (::waitpid(h.pid, &status, 0) < 0 && errno == EINTR) {
        }
        h.pid = -1;
    }
    return status;
}

// Starts one helper in the given sandbox and returns it once its hello shows the confinement asked
// for, else null with *error set. It touches neither the lists nor the counts, which are the
// caller's to keep. *helperFault tells decide() whom to blame: true means the helper is missing or
// failed by itself, false that this sandbox or the start did not work out.
std::unique_ptr<WmfHelperPool::Helper> WmfHelperPool::spawn(Sandbox sandbox, QString* error,
                                                            const std::vector<std::string>& extra, bool* helperFault)
{
    bool ignored = false;
    if (!helperFault)
        helperFault = &ignored;
    *helperFault = false;
    const std::string helperPath = QFile::encodeName(config_.helperPath).toStdString();
    if (!QFileInfo(config_.helperPath).isExecutable()) {
        *helperFault = true;
        *error = QStringLiteral("%1 not found at %2").arg(config_.name, config_.helperPath);
        return nullptr;
    }
    const bool bubblewrap = sandbox == Sandbox::Bubblewrap;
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
    args.push_back(std::string("--confinement=") + sandboxName(sandbox));
    args.push_back("--memory-mib=" + std::to_string(config_.memoryMiB));
    args.push_back("--cpu-seconds=" + std::to_string(config_.cpuSeconds));
    args.push_back("--budget-ms=" + std::to_string(config_.budgetMs));
    args.insert(args.end(), config_.arguments.begin(), config_.arguments.end());
    args.insert(args.end(), extra.begin(), extra.end());
    // argv points into the strings of args, which must not grow or change from here until the
    // process has started. envp stands in the same relation to env.
    std::vector<char*> argv;
    for (auto& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (const auto& [name, value] : kHelperEnvironment)
        env.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *error = QStringLiteral("socketpair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // A blocking receive from the helper ends at the wall-clock limit too:
    // a reply can be waited for in one call, with no poll before it.
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(config_.wallLimit).count();
    // Split into seconds and the rest: a limit of 2500 ms is 2500000 microseconds, so 2 s and
    // 500000.
    const timeval timeout{time_t(limit / 1000000), suseconds_t(limit % 1000000)};
    ::setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The system-call filter travels to bubblewrap in a memory file.
    int filter = -1;
    if (bubblewrap) {
        filter = ::memfd_create("marrowfen-helper-filter", MFD_CLOEXEC);
        // Rewound because the helper's duplicate shares this offset: bubblewrap would otherwise
        // start reading where the writing ended.
        if (filter < 0 || !exportSandboxFilter(filter, config_.profile) || ::lseek(filter, 0, SEEK_SET) != 0) {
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
    // The child carries these out in the order they are added: the duplicates must be in place
    // before the closing sweep, which starts at 5 with a filter and at 4 without.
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
    // Ignored signals stay ignored across an exec, and so does the signal mask. Without the reset,
    // a SIGXCPU the program ignores would not end a helper that has used up its CPU time.
    for (int s : {SIGPIPE, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own session (and so its own process group, which kill() ends
    // whole): no controlling terminal, nothing of the program's job control.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = 0;
    // posix_spawn returns its error number and need not set errno, so rc is what carries the
    // failure back from the other thread.
    SpawnThread::run([&] { rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    // The program's copy of the helper's socket end has to be closed by now: while it stayed open,
    // a helper's death would not show as the end of the stream.
    if (filter >= 0)
        ::close(filter);
    if (rc != 0) {
        ::close(sv[0]);
        *error = QStringLiteral("cannot start the %1: %2").arg(config_.name, QString::fromLocal8Bit(std::strerror(rc)));
        return nullptr;
    }
    auto h = std::make_unique<Helper>();
    h->pid = pid;
    h->fd = sv[0];

    // The helper says hello once confined; without the confinement this
    // path promises, it does no work.
    HelloHeader hello{};
    // Cleared so that a hello that never came cannot pass for one: the tests below go by the
    // magic.
    hello.magic = 0;
    // The filter must be reported in each mode, inside bubblewrap too; Landlock only where it was
    // asked for.
    const std::int32_t needed = kHelloFiltered | (sandbox == Sandbox::Landlock ? kHelloLandlock : 0);
    if (!recvUntil(h->fd, reinterpret_cast<char*>(&hello), sizeof hello, Clock::now() + kStartLimit) ||
        hello.magic != kHelloMagic || (hello.flags & needed) != needed) {
        // The status decides the blame when no hello came outside bubblewrap. Under Landlock, an
        // exit with kHelperUnconfined leaves helperFault false, and decide() goes on to the next
        // sandbox; a crash sets it, and the choice stays open. Inside bubblewrap a failure is put
        // down to the sandbox.
        const int status = kill(*h);
        // Confined by Landlock alone, a helper that cannot confine itself
        // exits with kHelperUnconfined; any other failure is the helper's.
        if (!bubblewrap && hello.magic != kHelloMagic)
            *helperFault = !(WIFEXITED(status) && WEXITSTATUS(status) == kHelperUnconfined);
        *error = bubblewrap ? QStringLiteral("the %1 did not start inside bubblewrap").arg(config_.name)
                 : sandbox == Sandbox::Landlock
                     ? QStringLiteral("the %1 could not confine itself with Landlock").arg(config_.name)
                     : QStringLiteral("the %1 could not confine itself").arg(config_.name);
        return nullptr;
    }
    return h;
}

// Settles sandbox_ by starting real helpers and returns the one that worked, for the caller to
// count and use. Null has three meanings: another thread has settled it already, no sandbox works
// and serving without one is not allowed, or the helper failed. Only the last sets *helperError
// and leaves the choice Undecided.
std::unique_ptr<WmfHelperPool::Helper> WmfHelperPool::decide(QString* helperError)
{
    std::lock_guard deciding(decideMutex_);
    {
        std::lock_guard lock(mutex_);
        // Threads that queued on decideMutex_ during the first decision leave here and start their
        // helpers by the choice made.
        if (sandbox_ != Sandbox::Undecided)
            return nullptr;
    }
    std::unique_ptr<Helper> h;
    Sandbox chosen = Sandbox::None;
    QStringList why;
    // The list is in order of preference. With Bubblewrap before Landlock and no bwrap installed,
    // the first spawn() fails without a helper fault, its reason goes into why, and Landlock is
    // tried.
    for (const Sandbox s : config_.sandboxes) {
        QString error;
        bool helperFault = false;
        h = spawn(s, &error, {}, &helperFault);
        if (h) {
            chosen = s;
            break;
        }
        // A helper missing or failing on its own says nothing about the
        // sandbox: the choice waits for a helper that starts.
        if (helperFault) {
            *helperError = error;
            return nullptr;
        }
        why << QStringLiteral("%1: %2").arg(QLatin1String(sandboxName(s)), error);
    }
    // chosen stays None here, though a helper may now run under its filter alone; serveUnsandboxed
    // is what tells acquire() to accept that.
    if (!h && config_.serveUnsandboxed) {
        QString error;
        bool helperFault = false;
        h = spawn(Sandbox::None, &error, {}, &helperFault);
        if (!h) {
            *helperError = error;
            return nullptr;
        }
    }
    // Said once, on standard error: every later helper starts the same way.
    const QString reasons = why.isEmpty() ? QString() : QStringLiteral(" (") + why.join(QStringLiteral("; ")) + ')';
    if (chosen == Sandbox::Landlock)
        std::fprintf(stderr, "marrowfen-browser: %s confined by Landlock alone%s\n", qPrintable(config_.doing),
                     qPrintable(reasons));
    else if (chosen == Sandbox::None && config_.serveUnsandboxed)
        std::fprintf(stderr,
                     "marrowfen-browser: %s under the system-call filter alone: no sandbox is available "
                     "(install bubblewrap)%s\n",
                     qPrintable(config_.doing), qPrintable(reasons));
    else if (chosen == Sandbox::None)
        std::fprintf(stderr,
                     "marrowfen-browser: metafiles are not drawn: no sandbox is available (install bubblewrap)%s\n",
                     qPrintable(reasons));
    std::lock_guard lock(mutex_);
    sandbox_ = chosen;
    return h;
}

// Returns an idle helper, or starts one if fewer than maxHelpers run, or waits for a slot. The
// caller must answer a non-null result with one release(), passing null if it killed the helper;
// null here means no slot is held. *noSandbox is set, never cleared, so callers start it at false.
std::unique_ptr<WmfHelperPool::Helper> WmfHelperPool::acquire(QString* error, bool* noSandbox)
{
    std::unique_lock lock(mutex_);
    while (true) {
        // Tested on each turn, since the choice may have been made while this thread waited.
        if (sandbox_ == Sandbox::None && !config_.serveUnsandboxed) {
            *noSandbox = true;
            return nullptr;
        }
        while (!idle_.empty()) {
            // The helper that served last: its caches and memory are warm,
            // and the ones left idle longest are free to fall asleep.
            std::unique_ptr<Helper> h = std::move(idle_.back());
            idle_.pop_back();
            // An idle helper has nothing to say; readable means it has gone.
            pollfd p{h->fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                return h;
            // A dead helper gives up its slot, so the loop can go on to the next idle one or a new
            // one can be started in its place.
            --running_;
            kill(*h);
        }
        if (running_ < config_.maxHelpers)
            break;
        available_.wait(lock);
    }
    // The slot is taken before the lock is dropped. Counted only after the start, several threads
    // could pass the limit test together and exceed maxHelpers.
    ++running_;
    Sandbox where = sandbox_;
    lock.unlock();

    std::unique_ptr<Helper> h;
    // Several threads may arrive here undecided. One comes back from decide() with a helper; the
    // others get null and the settled choice, and spawn their own below. If the choice is still
    // open, decide()'s error stands.
    if (where == Sandbox::Undecided) {
        h = decide(error);
        std::lock_guard g(mutex_);
        where = sandbox_;
    }
    if (!h && where == Sandbox::None && !config_.serveUnsandboxed) {
        *noSandbox = true;
        *error = QStringLiteral("no sandbox is available");
    } else if (!h && where != Sandbox::Undecided) {
        h = spawn(where, error);
    }

    lock.lock();
    if (h) {
        ++started_;
    } else {
        // The start failed: the reserved slot goes back, and a waiting thread may try in turn.
        --running_;
        available_.notify_one();
    }
    return h;
}

// Null means the helper was killed: its slot is freed. In both cases one waiting thread can go on,
// with this helper or with a new one.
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

void WmfHelperPool::markBusy(int pid, bool busy)
{
    std::lock_guard lock(mutex_);
    if (busy)
        busy_.push_back(pid);
    else
        busy_.erase(std::remove(busy_.begin(), busy_.end(), pid), busy_.end());
}

std::vector<int> WmfHelperPool::busyPids() const
{
    std::lock_guard lock(mutex_);
    return busy_;
}

// The pids of idle helpers and of those marked busy, as of this moment: a helper may end right
// after.
std::vector<int> WmfHelperPool::pids() const
{
    std::lock_guard lock(mutex_);
    std::vector<int> all = busy_;
    for (const auto& h : idle_)
        all.push_back(h->pid);
    return all;
}

// False means that no helper could be had and talk was not called. True says only that talk ran:
// whether it succeeded is for talk to record itself.
bool WmfHelperPool::exchange(const Talk& talk, QString* error, bool* noSandbox)
{
    *noSandbox = false;
    std::unique_ptr<Helper> h = acquire(error, noSandbox);
    if (!h)
        return false;
    const int pid = h->pid;
    markBusy(pid, true);
    // The deadline is set once a helper is in hand, so waiting for a free one does not use up the
    // picture's time.
    const bool clean = talk(h->fd, Clock::now() + config_.wallLimit);
    markBusy(pid, false);
    if (clean) {
        release(std::move(h));
    } else {
        // A broken conversation may leave stray bytes in the socket that the next caller would
        // take for its reply, so the helper is not reused.
        kill(*h);
        release(nullptr);
    }
    return true;
}

// Holds the whole metafile conversation itself, over a helper taken with acquire(), without going
// through exchange() or the busy list.
HelperResult WmfHelperPool::render(const QByteArray& bytes, QSize requestedSize)
{
    HelperResult result;
    if (bytes.size() > qsizetype(kMaxRequestBytes)) {
        result.outcome = HelperResult::Outcome::Damaged;
        result.detail = QStringLiteral("metafile too large");
        return result;
    }
    QString error;
    bool noSandbox = false;
    std::unique_ptr<Helper> h = acquire(&error, &noSandbox);
    if (!h) {
        result.outcome = noSandbox ? HelperResult::Outcome::NoSandbox : HelperResult::Outcome::HelperFailed;
        result.detail = noSandbox ? QStringLiteral("no sandbox is available") : error;
        return result;
    }

    // Ends the helper and gives back its slot, so it may run once at most and the function must
    // return straight after.
    auto fail = [&](const QString& why) {
        kill(*h);
        release(nullptr);
        result.outcome = HelperResult::Outcome::HelperFailed;
        result.detail = why;
        return result;
    };

    const auto deadline = Clock::now() + config_.wallLimit;
    RequestHeader req;
    // Negative sides are sent as 0, large ones as kMaxRenderSide.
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
    // Passing this bounds the allocation below: sides and area are within the render limits, the
    // area having been multiplied in 64 bits.
    if (!sane)
        return fail(QStringLiteral("the metafile helper sent a malformed reply"));

    if (reply.status == kReplyOk) {
        QImage image(reply.width, reply.height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return fail(QStringLiteral("no memory for the rendered metafile"));
        // Each row is exactly width * 4 bytes, and one deadline covers them all: a helper that
        // trickles pixels gains no time.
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
    // Refusals come here as well: the reply was read to its end, so the helper is ready for
    // another request.
    release(std::move(h));
    return result;
}

} // namespace mf::wmf
