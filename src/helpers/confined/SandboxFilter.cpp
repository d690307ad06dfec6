#include "helpers/confined/SandboxFilter.h"

#include <seccomp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <vector>

namespace mf::helpers {

namespace {

using Stage = FilterStage;

enum class Action { Allow, NoSys, Kill };

// One line of the table: a call, what happens to it, in which stages
// (from..until), and conditions on its arguments.
struct Entry {
    int call;
    Action action;
    Stage from;
    Stage until;
    std::vector<scmp_arg_cmp> conditions;
    bool decoderOnly = false; // only in the decode worker's filter
};

constexpr Stage L = Stage::Launch;
constexpr Stage S = Stage::StartUp;
constexpr Stage D = Stage::Serving;

// A thread of this process: shares its memory, joins its thread group, and
// enters no new namespace (nor asks for an exit signal, which a fork would).
constexpr scmp_datum_t kCloneChecked = CLONE_THREAD | CLONE_VM | CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                       CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CSIGNAL;
constexpr scmp_datum_t kCloneThread = CLONE_THREAD | CLONE_VM;
// Opening for reading only: no write access, no creating, no truncating.
constexpr scmp_datum_t kOpenChecked = O_ACCMODE | O_CREAT | O_TRUNC;

// The whole policy. Anything not listed fails with EPERM.
std::vector<Entry> table()
{
    const auto allow = [](int call, Stage from = L, Stage until = D, std::vector<scmp_arg_cmp> c = {}) {
        return Entry{call, Action::Allow, from, until, std::move(c)};
    };
    const auto kill = [](int call) { return Entry{call, Action::Kill, L, D, {}}; };
    const auto decoder = [](int call, std::vector<scmp_arg_cmp> c = {}) {
        return Entry{call, Action::Allow, L, D, std::move(c), true};
    };
    return {
        // Reading fonts, the font configuration and (at start-up) plugins.
        // Files open read-only; Landlock or the sandbox's mounts decide which.
        allow(SCMP_SYS(read)),
        allow(SCMP_SYS(pread64)),
        allow(SCMP_SYS(readv)),
        allow(SCMP_SYS(lseek)),
        allow(SCMP_SYS(close)),
        allow(SCMP_SYS(fstat)),
        allow(SCMP_SYS(newfstatat)),
        allow(SCMP_SYS(statx)),
        allow(SCMP_SYS(stat)),
        allow(SCMP_SYS(lstat)),
        allow(SCMP_SYS(access)),
        allow(SCMP_SYS(faccessat)),
        allow(SCMP_SYS(faccessat2)),
        allow(SCMP_SYS(readlink)),
        allow(SCMP_SYS(readlinkat)),
        allow(SCMP_SYS(getdents64)),
        allow(SCMP_SYS(fstatfs)),
        allow(SCMP_SYS(statfs)),
        allow(SCMP_SYS(fadvise64)),
        allow(SCMP_SYS(getcwd)),
        allow(SCMP_SYS(openat), L, D, {SCMP_A2(SCMP_CMP_MASKED_EQ, kOpenChecked, O_RDONLY)}),
        // openat2 passes its flags in a structure the filter cannot read;
        // told it does not exist, the C library uses openat.
        Entry{SCMP_SYS(openat2), Action::NoSys, L, D, {}},
        // Descriptor flags (close-on-exec, non-blocking) and nothing else
        // of fcntl: no locks, leases, owners or pipe sizes.
        allow(SCMP_SYS(fcntl), L, D, {SCMP_A1(SCMP_CMP_EQ, F_GETFD)}),
        allow(SCMP_SYS(fcntl), L, D, {SCMP_A1(SCMP_CMP_EQ, F_SETFD)}),
        allow(SCMP_SYS(fcntl), L, D, {SCMP_A1(SCMP_CMP_EQ, F_GETFL)}),
        allow(SCMP_SYS(fcntl), L, D, {SCMP_A1(SCMP_CMP_EQ, F_SETFL)}),
        allow(SCMP_SYS(fcntl), L, D, {SCMP_A1(SCMP_CMP_EQ, F_DUPFD_CLOEXEC)}),

        // Memory for the player and the pixels. Libraries and plugins map
        // code while the helper starts; once it serves, no mapping or
        // protection change makes memory executable.
        allow(SCMP_SYS(brk)),
        allow(SCMP_SYS(munmap)),
        allow(SCMP_SYS(mremap)),
        allow(SCMP_SYS(madvise)),
        allow(SCMP_SYS(mmap), L, S),
        allow(SCMP_SYS(mprotect), L, S),
        allow(SCMP_SYS(mmap), D, D, {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)}),
        allow(SCMP_SYS(mprotect), D, D, {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)}),

        // The socket to the program and the standard streams (/dev/null):
        // only descriptors it already holds, and no address to send to.
        allow(SCMP_SYS(write)),
        allow(SCMP_SYS(writev)),
        allow(SCMP_SYS(sendto), L, D, {SCMP_A4(SCMP_CMP_EQ, 0)}),
        allow(SCMP_SYS(recvfrom), L, D, {SCMP_A4(SCMP_CMP_EQ, 0)}),
        allow(SCMP_SYS(poll)),
        // A decode worker receives the picture as a descriptor and returns
        // the pixels in a memory file it seals before passing it back.
        decoder(SCMP_SYS(recvmsg)),
        decoder(SCMP_SYS(sendmsg)),
        decoder(SCMP_SYS(memfd_create)),
        decoder(SCMP_SYS(ftruncate)),
        decoder(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_ADD_SEALS)}),
        decoder(SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_GET_SEALS)}),
        allow(SCMP_SYS(ppoll)),

        // Threads: Qt scales large pictures on pooled threads, and its
        // event dispatchers wake through an eventfd. clone3 passes its
        // flags in a structure; told it does not exist, the C library uses
        // clone, whose flags the filter checks.
        allow(SCMP_SYS(clone), L, D, {SCMP_A0(SCMP_CMP_MASKED_EQ, kCloneChecked, kCloneThread)}),
        Entry{SCMP_SYS(clone3), Action::NoSys, L, D, {}},
        allow(SCMP_SYS(futex)),
        allow(SCMP_SYS(set_robust_list)),
        allow(SCMP_SYS(rseq)),
        allow(SCMP_SYS(gettid)),
        allow(SCMP_SYS(exit)),
        allow(SCMP_SYS(sched_getaffinity)),
        allow(SCMP_SYS(sched_yield)),
        allow(SCMP_SYS(eventfd2)),
        allow(SCMP_SYS(prctl), D, D, {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)}),

        // Signals and time: the per-picture alarm, the CPU limit the helper
        // raises before each picture (on itself only), the player's clocks.
        allow(SCMP_SYS(rt_sigaction)),
        allow(SCMP_SYS(rt_sigprocmask)),
        allow(SCMP_SYS(rt_sigreturn)),
        allow(SCMP_SYS(sigaltstack)),
        allow(SCMP_SYS(restart_syscall)),
        allow(SCMP_SYS(alarm)),
        allow(SCMP_SYS(clock_gettime)),
        allow(SCMP_SYS(clock_getres)),
        allow(SCMP_SYS(gettimeofday)),
        allow(SCMP_SYS(nanosleep)),
        allow(SCMP_SYS(clock_nanosleep)),
        allow(SCMP_SYS(getrusage)),
        allow(SCMP_SYS(prlimit64), L, D, {SCMP_A0(SCMP_CMP_EQ, 0)}),

        // Facts the libraries ask about the process, and leaving.
        allow(SCMP_SYS(getpid)),
        allow(SCMP_SYS(getuid)),
        allow(SCMP_SYS(geteuid)),
        allow(SCMP_SYS(getgid)),
        allow(SCMP_SYS(getegid)),
        allow(SCMP_SYS(getrandom)),
        allow(SCMP_SYS(sysinfo)),
        allow(SCMP_SYS(uname)),
        allow(SCMP_SYS(exit_group)),

        // Start-up only: the dynamic loader's thread set-up, and the helper
        // confining itself (session, no_new_privs, capabilities, Landlock,
        // the serving filter).
        allow(SCMP_SYS(arch_prctl), L, S),
        allow(SCMP_SYS(set_tid_address), L, S),
        allow(SCMP_SYS(prctl), L, S),
        allow(SCMP_SYS(setsid), L, S),
        allow(SCMP_SYS(capget), L, S),
        allow(SCMP_SYS(capset), L, S),
        // The helper's first act closes what it was started with.
        allow(SCMP_SYS(close_range), L, L),
        allow(SCMP_SYS(landlock_create_ruleset), L, S),
        allow(SCMP_SYS(landlock_add_rule), L, S),
        allow(SCMP_SYS(landlock_restrict_self), L, S),
        allow(SCMP_SYS(seccomp), L, S),
        // Bubblewrap applies the launch filter and then starts the helper,
        // and its first process in the sandbox, under the same filter,
        // waits for it; after that nothing starts a program or waits.
        allow(SCMP_SYS(execve), L, L),
        allow(SCMP_SYS(wait4), L, L),
        allow(SCMP_SYS(waitid), L, L),
        Entry{SCMP_SYS(execve), Action::Kill, S, D, {}},

        // Never made by the helper on any path, and each a way out of the
        // sandbox or into another process: the process ends at once.
        kill(SCMP_SYS(execveat)),
        kill(SCMP_SYS(ptrace)),
        kill(SCMP_SYS(process_vm_readv)),
        kill(SCMP_SYS(process_vm_writev)),
        kill(SCMP_SYS(pidfd_open)),
        kill(SCMP_SYS(pidfd_getfd)),
        kill(SCMP_SYS(pidfd_send_signal)),
        kill(SCMP_SYS(kcmp)),
        kill(SCMP_SYS(process_madvise)),
        // io_uring performs opens, connects and writes the filter never sees.
        kill(SCMP_SYS(io_uring_setup)),
        kill(SCMP_SYS(io_uring_enter)),
        kill(SCMP_SYS(io_uring_register)),
        // Kernel attack surface an unprivileged process can reach.
        kill(SCMP_SYS(bpf)),
        kill(SCMP_SYS(perf_event_open)),
        kill(SCMP_SYS(userfaultfd)),
        kill(SCMP_SYS(keyctl)),
        kill(SCMP_SYS(add_key)),
        kill(SCMP_SYS(request_key)),
        kill(SCMP_SYS(personality)),
        // Namespaces, mounts and the file system's other doors.
        kill(SCMP_SYS(unshare)),
        kill(SCMP_SYS(setns)),
        kill(SCMP_SYS(mount)),
        kill(SCMP_SYS(umount2)),
        kill(SCMP_SYS(pivot_root)),
        kill(SCMP_SYS(chroot)),
        kill(SCMP_SYS(move_mount)),
        kill(SCMP_SYS(open_tree)),
        kill(SCMP_SYS(fsopen)),
        kill(SCMP_SYS(fsconfig)),
        kill(SCMP_SYS(fsmount)),
        kill(SCMP_SYS(fspick)),
        kill(SCMP_SYS(mount_setattr)),
        kill(SCMP_SYS(open_by_handle_at)),
        kill(SCMP_SYS(name_to_handle_at)),
        // The machine itself.
        kill(SCMP_SYS(kexec_load)),
        kill(SCMP_SYS(kexec_file_load)),
        kill(SCMP_SYS(init_module)),
        kill(SCMP_SYS(finit_module)),
        kill(SCMP_SYS(delete_module)),
        kill(SCMP_SYS(reboot)),
        kill(SCMP_SYS(swapon)),
        kill(SCMP_SYS(swapoff)),
        kill(SCMP_SYS(iopl)),
        kill(SCMP_SYS(ioperm)),
    };
}

struct FilterFree {
    void operator()(void* ctx) const { seccomp_release(static_cast<scmp_filter_ctx>(ctx)); }
};
using Filter = std::unique_ptr<void, FilterFree>;

bool inStage(const Entry& e, Stage s, FilterProfile profile)
{
    return int(e.from) <= int(s) && int(s) <= int(e.until) && (!e.decoderOnly || profile == FilterProfile::Decoder);
}

Filter buildFilter(Stage stage, FilterProfile profile)
{
    Filter f(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!f)
        return nullptr;
    const auto ctx = static_cast<scmp_filter_ctx>(f.get());
    // All threads at once: a thread started earlier keeps no wider filter.
    if (seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return nullptr;
    const std::vector<Entry> entries = table();
    for (const Entry& e : entries) {
        if (!inStage(e, stage, profile) || e.call < 0) // a call this architecture lacks
            continue;
        uint32_t action = SCMP_ACT_ALLOW;
        if (e.action == Action::NoSys)
            action = SCMP_ACT_ERRNO(ENOSYS);
        else if (e.action == Action::Kill)
            action = SCMP_ACT_KILL_PROCESS;
        // A call allowed outright in this stage needs none of its narrower rules.
        if (!e.conditions.empty()) {
            bool outright = false;
            for (const Entry& o : entries)
                outright = outright || (o.call == e.call && o.conditions.empty() && inStage(o, stage, profile));
            if (outright)
                continue;
        }
        if (seccomp_rule_add_array(ctx, action, e.call, unsigned(e.conditions.size()), e.conditions.data()) != 0)
            return nullptr;
    }
    return f;
}

} // namespace

bool exportSandboxFilter(int fd, FilterProfile profile)
{
    const Filter f = buildFilter(Stage::Launch, profile);
    return f && seccomp_export_bpf(static_cast<scmp_filter_ctx>(f.get()), fd) == 0;
}

bool installSandboxFilter(FilterStage stage, FilterProfile profile)
{
    const Filter f = buildFilter(stage, profile);
    return f && seccomp_load(static_cast<scmp_filter_ctx>(f.get())) == 0;
}

} // namespace mf::helpers
