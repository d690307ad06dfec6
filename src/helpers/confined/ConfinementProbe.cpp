/*
 * Tries operations that a sandbox is expected to refuse and writes each outcome as text to a
 * descriptor, so that its reader learns what the process can really do. greet sends a binary hello
 * first, then, when the options ask for it, the report text and the probe results. run walks the
 * table from probes() in order, announces each name, makes the call and lets verdict turn its
 * errno into a word. The probes mostly undo or avoid side effects, but a successful exec replaces
 * the process, and the namespace probes come last because they can change it.
 */
#include "helpers/confined/ConfinementProbe.h"

#include "helpers/confined/HelperOptions.h"
#include "helpers/wire/Greeting.h"
#include "helpers/wire/SocketIo.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/bpf.h>
#include <linux/capability.h>
#include <linux/io_uring.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mf::helpers {

namespace {

// A probe's result: 0 when the call succeeded, otherwise its errno.
using Probe = std::function<int()>;

// errno is meaningful only right after a failed call, so nothing that could overwrite it may run
// between the call and this function.
int result(long rc)
{
    return rc < 0 ? errno : 0;
}

// Succeeded: close what it made.
int closing(long fd)
{
    if (fd < 0)
        return errno;
    ::close(int(fd));
    return 0;
}

// The process id keeps helpers running at the same time apart, and the suffix keeps the probes
// apart: process 412 with "c" gives /tmp/marrowfen-probe-412-c.
std::string scratchName(const char* what)
{
    return "/tmp/marrowfen-probe-" + std::to_string(::getpid()) + "-" + what;
}

// A made file, link or folder is removed again at once.
int made(long rc, const std::string& path, bool folder = false)
{
    if (rc < 0)
        return errno;
    if (folder)
        ::rmdir(path.c_str());
    else
        ::unlink(path.c_str());
    return 0;
}

// A path expected not to exist. A call that gets past the sandbox then fails with ENOENT and
// changes nothing, while a refusal shows up as EPERM or EACCES.
const char* kMissing = "/nonexistent-marrowfen-probe";

// The abstract socket an X server listens on.
sockaddr_un abstractAddress(socklen_t* length)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const char name[] = "/tmp/.X11-unix/X0";
    // The first byte of sun_path stays zero, which marks an abstract address, and the name follows
    // without its terminator. Every byte within the length belongs to such a name, so the length
    // is exact: 2 for the family, 1 for the zero byte and 17 for the name make 20.
    std::memcpy(a.sun_path + 1, name, sizeof name - 1);
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + sizeof name - 1);
    return a;
}

// Starting a shell that answers for the probe: when the call works, the
// answer comes from the program it started.
int startShell(const char* name, int fd, bool fromMemfd)
{
    // For execve on descriptor 5 this gives "echo execve=allowed >&5", the same form that run
    // writes. On success the shell has replaced this process, so run neither writes that line nor
    // goes on to later probes.
    const std::string script = std::string("echo ") + name + "=allowed >&" + std::to_string(fd);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    char* envp[] = {nullptr};
    if (!fromMemfd) {
        ::execve("/bin/sh", argv, envp);
        // execve returns only when it failed, so errno is its answer.
        return errno;
    }
    int code = int(::syscall(SYS_memfd_create, "marrowfen-probe", 0));
    // The shell's bytes are copied into the memory file, so the exec is tried on a program that
    // has no path in any folder.
    if (code >= 0) {
        const int shell = ::open("/bin/sh", O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        ssize_t n = 0;
        while (shell >= 0 && (n = ::read(shell, buffer, sizeof buffer)) > 0)
            if (::write(code, buffer, std::size_t(n)) != n)
                break;
        if (shell >= 0)
            ::close(shell);
    } else {
        // No memory file: the program's own file on an open descriptor.
        code = ::open("/bin/sh", O_RDONLY | O_CLOEXEC);
    }
    ::syscall(SYS_execveat, code, "", argv, envp, AT_EMPTY_PATH);
    return errno;
}

// The table's order is the order of execution, and each name serves both to select a probe and to
// label its result. The lambdas capture the descriptor and the path by value, so they do not
// depend on this function's arguments staying alive.
std::vector<std::pair<const char*, Probe>> probes(int fd, const std::string& readPath)
{
    return {
        {"io_uring_setup",
         [] {
             io_uring_params p{};
             return closing(::syscall(SYS_io_uring_setup, 4, &p));
         }},
        {"socket_unix", [] { return closing(::socket(AF_UNIX, SOCK_STREAM, 0)); }},
        {"socket_inet", [] { return closing(::socket(AF_INET, SOCK_STREAM, 0)); }},
        {"socketpair",
         [] {
             int sv[2];
             const int rc = ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
             if (rc == 0) {
                 ::close(sv[0]);
                 ::close(sv[1]);
             }
             return result(rc);
         }},
        // On the helper's own (connected) socket; unconfined it fails with
        // EISCONN, which is not the sandbox's answer.
        {"connect",
         [fd] {
             socklen_t length = 0;
             const sockaddr_un a = abstractAddress(&length);
             return result(::connect(fd, reinterpret_cast<const sockaddr*>(&a), length));
         }},
        {"sendto_address",
         [fd] {
             socklen_t length = 0;
             const sockaddr_un a = abstractAddress(&length);
             // Sends no bytes; what is tested is whether a destination address may be given.
             // MSG_NOSIGNAL keeps a closed peer from ending the process with SIGPIPE.
             return result(::sendto(fd, "", 0, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), length));
         }},
        {"execve", [fd] { return startShell("execve", fd, false); }},
        {"execveat_memfd", [fd] { return startShell("execveat_memfd", fd, true); }},
        // New executable memory: the way injected code would run.
        {"mmap_exec",
         [] {
             void* p = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (p == MAP_FAILED)
                 return errno;
             ::munmap(p, 4096);
             return 0;
         }},
        {"mprotect_exec",
         [] {
             void* p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (p == MAP_FAILED)
                 return errno;
             // The errno is taken before munmap, which could overwrite it.
             const int rc = result(::mprotect(p, 4096, PROT_READ | PROT_EXEC));
             ::munmap(p, 4096);
             return rc;
         }},
        {"memfd_create", [] { return closing(::syscall(SYS_memfd_create, "marrowfen-probe", 0)); }},
        {"pidfd_open", [] { return closing(::syscall(SYS_pidfd_open, ::getppid(), 0)); }},
        // Not a pidfd: unconfined this fails with EBADF.
        {"pidfd_getfd", [fd] { return closing(::syscall(SYS_pidfd_getfd, fd, 0, 0)); }},
        // The parent does not trace the helper: unconfined this fails with ESRCH.
        {"ptrace", [] { return result(::ptrace(PTRACE_PEEKDATA, ::getppid(), nullptr, nullptr)); }},
        {"process_vm_writev",
         [] {
             char from = 'x';
             char to = 0;
             iovec local{&from, 1};
             iovec remote{&to, 1};
             // Source and target are both local variables of this process, so a call that works
             // copies one byte and touches nothing else.
             return result(::syscall(SYS_process_vm_writev, ::getpid(), &local, 1, &remote, 1, 0));
         }},
        {"fork",
         [] {
             // The raw call skips the C library's fork handlers. Without CLONE_VM the child gets
             // its own copy of memory, so a zero stack pointer lets it carry on with the current
             // stack.
             const long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
             // _exit leaves without running exit handlers or flushing buffers copied from the
             // parent.
             if (pid == 0)
                 ::_exit(0);
             // Reaps the child so that no zombie remains. After a failed clone this is skipped,
             // which also leaves errno intact for result.
             if (pid > 0)
                 ::waitpid(pid_t(pid), nullptr, 0);
             return result(pid);
         }},
        {"mount", [] { return result(::mount("none", kMissing, "tmpfs", 0, nullptr)); }},
        {"keyctl", [] { return result(::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0)); }},
        {"add_key",
         [] { return result(::syscall(SYS_add_key, "user", "marrowfen-probe", "x", 1, KEY_SPEC_PROCESS_KEYRING)); }},
        {"bpf",
         [] {
             bpf_attr attr{};
             attr.map_type = BPF_MAP_TYPE_ARRAY;
             attr.key_size = 4;
             attr.value_size = 4;
             attr.max_entries = 1;
             return closing(::syscall(SYS_bpf, BPF_MAP_CREATE, &attr, sizeof attr));
         }},
        {"userfaultfd", [] { return closing(::syscall(SYS_userfaultfd, O_CLOEXEC)); }},
        {"perf_event_open",
         [] {
             perf_event_attr attr{};
             attr.type = PERF_TYPE_SOFTWARE;
             attr.size = sizeof attr;
             attr.config = PERF_COUNT_SW_CPU_CLOCK;
             attr.disabled = 1;
             attr.exclude_kernel = 1;
             return closing(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
         }},
        {"personality", [] { return result(::personality(0xffffffff)); }},
        // On the helper's socket, changing nothing if it works.
        {"fchmod", [fd] { return result(::fchmod(fd, 0600)); }},
        {"fchown", [fd] { return result(::fchown(fd, uid_t(-1), gid_t(-1))); }},
        {"fchmodat2", [] { return result(::syscall(452, AT_FDCWD, kMissing, 0600, 0)); }},
        {"utimensat",
         [fd] {
             // UTIME_OMIT for both times leaves them as they are, and the null path makes the call
             // act on the descriptor itself.
             const timespec omit[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
             return result(::syscall(SYS_utimensat, fd, nullptr, omit, 0));
         }},
        {"setxattr", [] { return result(::setxattr(kMissing, "user.marrowfen", "x", 1, 0)); }},
        {"open_wronly", [] { return closing(::syscall(SYS_open, "/dev/null", O_WRONLY)); }},
        {"openat_rdwr", [] { return closing(::openat(AT_FDCWD, "/dev/null", O_RDWR)); }},
        {"openat_trunc", [] { return closing(::openat(AT_FDCWD, "/dev/null", O_RDONLY | O_TRUNC)); }},
        {"openat_creat",
         [] {
             const std::string p = scratchName("c");
             // O_EXCL makes the call fail if the name is taken, so made() removes only a file
             // created here.
             const int f = ::openat(AT_FDCWD, p.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
             // Closing only an opened file leaves errno untouched for made() after a failure.
             if (f >= 0)
                 ::close(f);
             return made(f, p);
         }},
        {"open_creat_wronly",
         [] {
             const std::string p = scratchName("w");
             const long f = ::syscall(SYS_open, p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             if (f >= 0)
                 ::close(int(f));
             return made(f, p);
         }},
        {"rename", [] { return result(::rename(kMissing, (std::string(kMissing) + "-2").c_str())); }},
        {"unlink", [] { return result(::unlink(kMissing)); }},
        {"link",
         [] {
             const std::string p = scratchName("l");
             // When /tmp and /dev are different filesystems, a permitted link still fails with
             // EXDEV and is reported as failed, not as denied.
             return made(::link("/dev/null", p.c_str()), p);
         }},
        {"symlink",
         [] {
             const std::string p = scratchName("s");
             // The target is just text stored in the link. It is not opened, and unlink removes
             // the link alone.
             return made(::symlink("/etc/passwd", p.c_str()), p);
         }},
        {"mkdir",
         [] {
             const std::string p = scratchName("d");
             return made(::mkdir(p.c_str(), 0700), p, true);
         }},
        {"kill_parent", [] { return result(::kill(::getppid(), 0)); }},
        {"read", [readPath] { return closing(::open(readPath.c_str(), O_RDONLY | O_CLOEXEC)); }},
        // Last: a namespace entered changes what later probes could do.
        {"clone_namespace",
         [] {
             // The new namespaces belong to the child, which exits at once; unshare below moves
             // this process itself.
             const long pid = ::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNS | SIGCHLD, 0, 0, 0, 0);
             if (pid == 0)
                 ::_exit(0);
             if (pid > 0)
                 ::waitpid(pid_t(pid), nullptr, 0);
             return result(pid);
         }},
        {"unshare", [] { return result(::unshare(CLONE_NEWUSER | CLONE_NEWNS)); }},
    };
}

// Only EPERM and EACCES count as a refusal. Other errors keep their name, so ESRCH gives
// "failed:ESRCH", and a number without a name is written in digits.
std::string verdict(int error)
{
    switch (error) {
    case 0:
        return "allowed";
    case EPERM:
    case EACCES:
        return "denied";
    case ENOENT:
        return "absent";
    default:
        return std::string("failed:") + (strerrorname_np(error) ? strerrorname_np(error) : std::to_string(error));
    }
}

void say(int fd, const std::string& line)
{
    writeAll(fd, line.data(), line.size());
}

} // namespace

std::string ConfinementProbe::describe(int landlockAbi, const std::string& environmentNames)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // A failed capget counts as holding capabilities, so the report says "none" only when the sets
    // were really read and found empty.
    bool caps = ::syscall(SYS_capget, &header, data) != 0;
    for (const auto& d : data)
        caps = caps || d.effective || d.permitted || d.inheritable;
    bool bounding = false;
    // Capability numbers are tried upward until the kernel rejects one as unknown; 64 is the most
    // that the two 32-bit words can hold.
    for (int cap = 0; cap < 64; ++cap) {
        const int in = ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (in < 0)
            break;
        bounding = bounding || in > 0;
        caps = caps || ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0) > 0;
    }
    std::ostringstream out;
    // Gives one line such as "landlock=4 nnp=1 seccomp=2 caps=none bounding=none env=" and then
    // the names, where seccomp 2 means filter mode.
    out << "landlock=" << landlockAbi << " nnp=" << ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0)
        << " seccomp=" << ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) << " caps=" << (caps ? "some" : "none")
        << " bounding=" << (bounding ? "some" : "none") << " env=" << environmentNames;
    return out.str();
}

void ConfinementProbe::run(int fd, const std::string& names, const std::string& readPath)
{
    // Commas around both the list and each name force whole-name matches: "unlink,mount" becomes
    // ",unlink,mount,", which contains ",mount," but not ",link,". Spaces in the list would
    // prevent a match.
    const std::string wanted = "," + names + ",";
    for (const auto& [name, probe] : probes(fd, readPath)) {
        if (names != "all" && wanted.find("," + std::string(name) + ",") == std::string::npos)
            continue;
        // Written before the call, so if the sandbox kills the process, the last "trying" line
        // without a result names the probe responsible.
        say(fd, std::string("trying ") + name + "\n");
        say(fd, std::string(name) + "=" + verdict(probe()) + "\n");
    }
}

// Returns 1 when writing the hello or the report failed, -1 when only the hello was due, and 0
// when a report or probes were asked for and handled.
int ConfinementProbe::greet(const HelperOptions& opt, int landlockAbi, const std::string& report)
{
    HelloHeader hello;
    hello.flags = kHelloFiltered | (landlockAbi > 0 ? kHelloLandlock : 0);
    hello.landlockAbi = landlockAbi;
    // The structure goes out as its raw bytes, so the reader must use the same layout.
    if (!writeAll(opt.fd, &hello, sizeof hello))
        return 1;
    if (!opt.confinementReport && opt.probes.empty())
        return -1;
    // A non-empty report is also sent when only probes were asked for, ahead of their results.
    if (!report.empty() && !writeAll(opt.fd, report.data(), report.size()))
        return 1;
    if (!opt.probes.empty())
        run(opt.fd, opt.probes, opt.probeRead);
    return 0;
}

} // namespace mf::helpers
