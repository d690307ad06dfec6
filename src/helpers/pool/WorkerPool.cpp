/*
 * Lends confined helpers to callers, one conversation at a time, and keeps them for reuse.
 * exchange() takes an idle helper or starts one through acquire(), runs the talk on its socket,
 * then returns the helper or ends it. The first start also settles sandbox_, this pool's copy of
 * the choice it may share with other pools. running_ counts places, whether the helper is idle,
 * lent or still starting, and mutex_ is released while a helper starts.
 */
#include "helpers/pool/WorkerPool.h"

#include "helpers/pool/HelperProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace mf::helpers {

WorkerPool::WorkerPool(Config config, std::shared_ptr<SandboxChoice> choice)
    : config_(std::move(config)), choice_(std::move(choice))
{
}

WorkerPool::~WorkerPool()
{
    std::lock_guard lock(mutex_);
    idle_.clear();
}

QString WorkerPool::findProgram(const char* envName, const QString& name, const QString& builtAt)
{
    // A path from the environment wins and is returned without checking that it exists; a wrong
    // one shows up when the helper is started.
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
    // With no executable found, the path beside the program is still returned, so the start can
    // name it in its error.
    return QDir::cleanPath(candidates.first());
}

Sandbox WorkerPool::sandbox()
{
    {
        std::lock_guard lock(mutex_);
        if (sandbox_ != Sandbox::Undecided)
            return sandbox_;
    }
    QString error;
    if (std::unique_ptr<Helper> h = settle(&error)) {
        std::lock_guard lock(mutex_);
        // settle() leaves the counting to its caller. startCounted() needs no such step for
        // running_, since its callers have already taken a place.
        ++running_;
        ++started_;
        idle_.push_back(std::move(h));
    }
    std::lock_guard lock(mutex_);
    return sandbox_;
}

int WorkerPool::helpersStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

QByteArray WorkerPool::talk(const std::vector<std::string>& arguments, QString* error, int* status)
{
    const Sandbox where = sandbox();
    if (where == Sandbox::None || where == Sandbox::Undecided) {
        *error = where == Sandbox::None ? QStringLiteral("no sandbox is available")
                                        : QStringLiteral("the %1 did not start").arg(config_.name);
        return {};
    }
    // This helper is never lent or put in idle_, and it takes no place in running_: it gets its
    // own arguments, speaks until it closes its end, and is finished.
    std::unique_ptr<Helper> h = spawn(where, error, arguments);
    if (!h)
        return {};
    int exitStatus = -1;
    const QByteArray said = h->readUntilEnd(&exitStatus);
    if (status)
        *status = exitStatus;
    return said;
}

std::unique_ptr<WorkerPool::Helper> WorkerPool::spawn(Sandbox sandbox, QString* error,
                                                      const std::vector<std::string>& extra, bool* helperFault)
{
    HelperProcess::Launch launch;
    launch.path = config_.helperPath;
    launch.name = config_.name;
    launch.sandbox = sandbox;
    launch.profile = config_.profile;
    launch.receiveTimeout = config_.wallLimit;
    launch.arguments = {"--memory-mib=" + std::to_string(config_.memoryMiB),
                        "--cpu-seconds=" + std::to_string(config_.cpuSeconds),
                        "--budget-ms=" + std::to_string(config_.budgetMs)};
    launch.arguments.insert(launch.arguments.end(), config_.arguments.begin(), config_.arguments.end());
    launch.arguments.insert(launch.arguments.end(), extra.begin(), extra.end());
    bool ignored = false;
    return HelperProcess::start(launch, error, helperFault ? helperFault : &ignored);
}

std::unique_ptr<WorkerPool::Helper> WorkerPool::settle(QString* helperError)
{
    // Stays null when the choice had already been made, by another pool for instance, because
    // decide() then never calls the attempt. The caller has to spawn its own helper in that case.
    std::unique_ptr<Helper> started;
    const Sandbox chosen = choice_->decide(
        [&](Sandbox s, QString* error) {
            bool helperFault = false;
            started = spawn(s, error, {}, &helperFault);
            return started       ? SandboxChoice::Tried::Started
                   : helperFault ? SandboxChoice::Tried::HelperFailed
                                 : SandboxChoice::Tried::SandboxFailed;
        },
        helperError);
    // The helper failed on its own: sandbox_ stays Undecided, so the next request tries again.
    if (chosen == Sandbox::Undecided)
        return nullptr;
    if (!started && chosen == Sandbox::None && config_.serveUnsandboxed) {
        // This pool's helpers must start here before it is settled.
        started = spawn(Sandbox::None, helperError);
        if (!started)
            return nullptr;
    }
    say(chosen);
    std::lock_guard lock(mutex_);
    sandbox_ = chosen;
    return started;
}

void WorkerPool::say(Sandbox where) const
{
    const QString reasons = choice_->reasons();
    if (where == Sandbox::Landlock)
        choice_->sayOnce(QStringLiteral("%1 confined by Landlock alone%2").arg(config_.doing, reasons));
    else if (where == Sandbox::None && config_.serveUnsandboxed)
        choice_->sayOnce(QStringLiteral("%1 under the system-call filter alone: no sandbox is available (install "
                                        "bubblewrap)%2")
                             .arg(config_.doing, reasons));
    else if (where == Sandbox::None)
        choice_->sayOnce(
            QStringLiteral("%1: no sandbox is available (install bubblewrap)%2").arg(config_.notDoing, reasons));
}

std::unique_ptr<WorkerPool::Helper> WorkerPool::acquire(QString* error, bool* noSandbox)
{
    std::unique_lock lock(mutex_);
    while (true) {
        // Checked on each pass, because the sandbox may have been settled while this caller
        // waited.
        if (refuses(sandbox_)) {
            *noSandbox = true;
            return nullptr;
        }
        while (!idle_.empty()) {
            // The helper that served last: its caches and memory are warm,
            // and the ones left idle longest are free to fall asleep.
            std::unique_ptr<Helper> h = std::move(idle_.back());
            idle_.pop_back();
            if (!h->goneWhileIdle())
                return h;
            // The helper that has gone gives up its place, so the loop can try the next idle one
            // or start another.
            --running_;
        }
        if (running_ < config_.maxHelpers)
            break;
        available_.wait(lock);
    }
    // The place is taken before the lock is dropped. With a limit of 2 and one running, the first
    // of two callers raises the count to 2 and the second waits, though no new helper exists yet.
    ++running_;
    lock.unlock();
    return startCounted(error, noSandbox);
}

// Expects the caller to have raised running_ already, and gives that place back if no helper
// starts.
std::unique_ptr<WorkerPool::Helper> WorkerPool::startCounted(QString* error, bool* noSandbox)
{
    std::unique_lock lock(mutex_);
    Sandbox where = sandbox_;
    lock.unlock();

    std::unique_ptr<Helper> h;
    if (where == Sandbox::Undecided) {
        h = settle(error);
        std::lock_guard g(mutex_);
        where = sandbox_;
    }
    if (!h && refuses(where)) {
        *noSandbox = true;
        *error = QStringLiteral("no sandbox is available");
    } else if (!h && where != Sandbox::Undecided) {
        // The sandbox is known but settle() brought no helper, or was not needed. When it is still
        // Undecided, settle() has already filled in *error and nothing more is tried.
        h = spawn(where, error);
    }

    lock.lock();
    if (h) {
        ++started_;
    } else {
        --running_;
        available_.notify_one();
    }
    return h;
}

void WorkerPool::warm(int count)
{
    // Idle helpers count too, so this tops the pool up rather than adding to it: asked for 5 with
    // a limit of 3 and one running, it starts 2.
    count = std::min(count, config_.maxHelpers);
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (running_ >= count || refuses(sandbox_))
                return;
            ++running_;
        }
        QString error;
        bool noSandbox = false;
        std::unique_ptr<Helper> h = startCounted(&error, &noSandbox);
        if (!h)
            return; // the first request will say why
        release(std::move(h));
    }
}

// A null helper means the one lent has ended and only its place comes back. Either way one waiting
// caller can go on, so one is woken.
void WorkerPool::release(std::unique_ptr<Helper> helper)
{
    std::lock_guard lock(mutex_);
    if (helper) {
        idle_.push_back(std::move(helper));
    } else {
        --running_;
    }
    available_.notify_one();
}

void WorkerPool::markBusy(int pid, bool busy)
{
    std::lock_guard lock(mutex_);
    if (busy)
        busy_.push_back(pid);
    else
        busy_.erase(std::remove(busy_.begin(), busy_.end(), pid), busy_.end());
}

std::vector<int> WorkerPool::busyPids() const
{
    std::lock_guard lock(mutex_);
    return busy_;
}

std::vector<int> WorkerPool::pids() const
{
    std::lock_guard lock(mutex_);
    // A helper that is still starting, or is between idle_ and busy_, appears in neither list and
    // is missed here.
    std::vector<int> all = busy_;
    for (const auto& h : idle_)
        all.push_back(h->pid());
    return all;
}

bool WorkerPool::exchange(const Talk& talk, QString* error, bool* noSandbox)
{
    *noSandbox = false;
    std::unique_ptr<Helper> h = acquire(error, noSandbox);
    if (!h)
        return false;
    const int pid = h->pid();
    markBusy(pid, true);
    // The time limit starts only now, so waiting for a free helper or starting one does not use it
    // up.
    const bool clean = talk(h->socket(), Clock::now() + config_.wallLimit);
    markBusy(pid, false);
    if (clean) {
        release(std::move(h));
    } else {
        // After a talk that did not end cleanly, the socket may still hold part of a reply, which
        // the next caller would read as its own.
        h.reset(); // ends it
        release(nullptr);
    }
    // True says only that a helper was obtained and the talk ran; whether it went well is for the
    // talk itself to pass on.
    return true;
}

} // namespace mf::helpers
