// The metafile render helper. The decoder starts it (inside a sandbox where
// one is available), sends it metafiles over a socket and reads back pixels.
// Whatever a hostile file does to the player here (crash, spin, allocate)
// ends at this process's limits and never reaches the program.

#include "WmfRenderer.h"
#include "wmfcommon/WmfProtocol.h"
#include "wmfcommon/WmfSandboxFilter.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mf::wmf;

namespace {

struct Options {
    int fd = 3;
    long memoryMiB = 512;
    long cpuSeconds = 4;  // per picture
    long budgetMs = 2500; // playback deadline per picture
    bool sandboxed = false;
    bool confinementReport = false;
};

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strncmp(a, "--fd=", 5))
            o.fd = std::atoi(a + 5);
        else if (!std::strncmp(a, "--memory-mib=", 13))
            o.memoryMiB = std::atol(a + 13);
        else if (!std::strncmp(a, "--cpu-seconds=", 14))
            o.cpuSeconds = std::atol(a + 14);
        else if (!std::strncmp(a, "--budget-ms=", 12))
            o.budgetMs = std::atol(a + 12);
        else if (!std::strcmp(a, "--sandboxed"))
            o.sandboxed = true;
        else if (!std::strcmp(a, "--confinement-report"))
            o.confinementReport = true;
    }
    return o;
}

void limitMemory(long mib)
{
    if (mib <= 0)
        return;
    const rlim_t bytes = rlim_t(mib) * 1024 * 1024;
    rlimit lim{bytes, bytes};
    setrlimit(RLIMIT_AS, &lim);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// CPU time is counted over the helper's life, so each picture gets its
// allowance on top of what has been used so far. Past the soft limit the
// kernel sends SIGXCPU, whose default action ends the process.
void limitCpuForNextPicture(long seconds)
{
    if (seconds <= 0)
        return;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const rlim_t used = rlim_t(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1;
    rlimit lim{used + rlim_t(seconds), used + rlim_t(seconds) + 1};
    setrlimit(RLIMIT_CPU, &lim);
}

const char* verdict(bool allowed)
{
    return allowed ? "allowed" : "denied";
}

// Tries what the confinement forbids and says what happened, on one line.
std::string confinementReport()
{
    const int inet = ::socket(AF_INET, SOCK_STREAM, 0);
    const int local = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    const bool execed = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const int created = ::open("/tmp/marrowfen-confinement-probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
    std::string caps = "unknown";
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (!std::strncmp(line, "CapEff:", 7))
                caps = std::strtoull(line + 7, nullptr, 16) == 0 ? "none" : "some";
        std::fclose(status);
    }
    std::string out = std::string("socket=") + verdict(inet >= 0 || local >= 0) + " exec=" + verdict(execed) +
                      " create=" + verdict(created >= 0) + " tty=" + verdict(tty >= 0) + " caps=" + caps;
    for (int fd : {inet, local, created, tty})
        if (fd >= 0)
            ::close(fd);
    return out + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const Options opt = parseOptions(argc, argv);
    // Out of the program's terminal session: no controlling terminal to
    // type into. (Fails harmlessly when already a group leader.)
    setsid();
    limitMemory(opt.memoryMiB);
    // Fewer malloc arenas keep the address space small under RLIMIT_AS.
    setenv("MALLOC_ARENA_MAX", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // Qt spreads work on large images over its thread pool: a thread for each
    // core, each reserving a stack, would take a quarter of the address space.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setStackSize(1024 * 1024);

    // From here on: no network, no programs, no new or changed files.
    const bool filtered = installSandboxFilter();

    HelloHeader hello;
    hello.sandboxed = opt.sandboxed ? 1 : 0;
    if (!writeAll(opt.fd, &hello, sizeof hello))
        return 1;
    if (opt.confinementReport) {
        const std::string report = std::string(opt.sandboxed ? "sandboxed=yes " : "sandboxed=no ") +
                                   (filtered ? "" : "filter=missing ") + confinementReport();
        return writeAll(opt.fd, report.data(), report.size()) ? 0 : 1;
    }

    while (true) {
        RequestHeader req;
        if (!readAll(opt.fd, &req, sizeof req))
            return 0; // the program closed its end
        if (req.magic != kRequestMagic || req.byteCount > kMaxRequestBytes || req.width < 0 || req.height < 0 ||
            req.width > kMaxRenderSide || req.height > kMaxRenderSide)
            return 2;
        QByteArray bytes(qsizetype(req.byteCount), Qt::Uninitialized);
        if (!readAll(opt.fd, bytes.data(), std::size_t(bytes.size())))
            return 0;

        limitCpuForNextPicture(opt.cpuSeconds);
        alarm(unsigned(opt.cpuSeconds + 1));
        const RenderResult r =
            WmfRenderer::render(bytes, QSize(req.width, req.height), std::chrono::milliseconds(opt.budgetMs));
        alarm(0);

        ReplyHeader reply;
        reply.status = r.status;
        reply.playerError = r.playerError;
        reply.naturalWidth = r.naturalSize.width();
        reply.naturalHeight = r.naturalSize.height();
        QImage image = r.image;
        if (r.status == kReplyOk && !image.isNull()) {
            if (image.format() != QImage::Format_ARGB32_Premultiplied)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            reply.width = image.width();
            reply.height = image.height();
        }
        if (!writeAll(opt.fd, &reply, sizeof reply))
            return 0;
        for (int y = 0; y < reply.height; ++y) {
            if (!writeAll(opt.fd, image.constScanLine(y), std::size_t(reply.width) * 4))
                return 0;
        }
    }
}
