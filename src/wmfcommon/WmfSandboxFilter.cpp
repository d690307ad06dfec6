/*
 * Builds a libseccomp filter that lets system calls through by default and makes a listed set fail
 * with an error code instead of ending the process. One builder serves two outlets: one writes the
 * filter to a file descriptor as a BPF program, the other loads it into the running process. They
 * differ in whether execve and execveat are refused, and both return false when the build fails.
 */
#include "wmfcommon/WmfSandboxFilter.h"

#include <seccomp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>

namespace mf::wmf {

namespace {

// scmp_filter_ctx is itself a void pointer, so a unique_ptr to void can own it; this releases it,
// also when a build fails halfway.
struct FilterFree {
    void operator()(void* ctx) const { seccomp_release(static_cast<scmp_filter_ctx>(ctx)); }
};
using Filter = std::unique_ptr<void, FilterFree>;

Filter buildFilter(bool denyExec)
{
    Filter f(seccomp_init(SCMP_ACT_ALLOW));
    if (!f)
        return nullptr;
    const auto deny = SCMP_ACT_ERRNO(EPERM);
    // The first rule that fails turns this false and skips the rest, and a partly filled filter is
    // then dropped at the end.
    bool ok = true;
    auto rule = [&](int call) { ok = ok && seccomp_rule_add(f.get(), deny, call, 0) == 0; };
    for (int call : {SCMP_SYS(socket),
                     SCMP_SYS(socketpair),
                     SCMP_SYS(connect),
                     SCMP_SYS(bind),
                     SCMP_SYS(listen),
                     SCMP_SYS(accept),
                     SCMP_SYS(accept4),
                     SCMP_SYS(ptrace),
                     SCMP_SYS(process_vm_readv),
                     SCMP_SYS(process_vm_writev),
                     SCMP_SYS(creat),
                     SCMP_SYS(mkdir),
                     SCMP_SYS(mkdirat),
                     SCMP_SYS(mknod),
                     SCMP_SYS(mknodat),
                     SCMP_SYS(link),
                     SCMP_SYS(linkat),
                     SCMP_SYS(symlink),
                     SCMP_SYS(symlinkat),
                     SCMP_SYS(rename),
                     SCMP_SYS(renameat),
                     SCMP_SYS(renameat2),
                     SCMP_SYS(unlink),
                     SCMP_SYS(unlinkat),
                     SCMP_SYS(rmdir),
                     SCMP_SYS(truncate),
                     SCMP_SYS(chmod),
                     SCMP_SYS(fchmodat),
                     SCMP_SYS(chown),
                     SCMP_SYS(lchown),
                     SCMP_SYS(fchownat)})
        rule(call);
    if (denyExec) {
        rule(SCMP_SYS(execve));
        rule(SCMP_SYS(execveat));
    }
    // Opening is allowed for reading only: no creating, writing or truncating.
    // openat2 passes its flags in a structure the filter cannot read; without
    // it the C library falls back to openat.
    ok = ok && seccomp_rule_add(f.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0;
    // One rule per flag, so either flag alone refuses the call. The flags are argument 1 of open
    // but argument 2 of openat, after the directory descriptor.
    for (unsigned mask : {unsigned(O_CREAT), unsigned(O_TRUNC)}) {
        ok = ok && seccomp_rule_add(f.get(), deny, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, mask, mask)) == 0;
        ok = ok && seccomp_rule_add(f.get(), deny, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, mask, mask)) == 0;
    }
    // The access mode is a small number, not a set of flags, so it is cut out with O_ACCMODE and
    // compared: O_RDWR with O_CLOEXEC is refused, while O_RDONLY, which is 0, matches neither
    // rule.
    for (unsigned mode : {unsigned(O_WRONLY), unsigned(O_RDWR)}) {
        ok =
            ok && seccomp_rule_add(f.get(), deny, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, O_ACCMODE, mode)) == 0;
        ok = ok &&
             seccomp_rule_add(f.get(), deny, SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE, mode)) == 0;
    }
    return ok ? std::move(f) : nullptr;
}

} // namespace

bool exportSandboxFilter(int fd)
{
    const Filter f = buildFilter(false);
    return f && seccomp_export_bpf(static_cast<scmp_filter_ctx>(f.get()), fd) == 0;
}

bool installSandboxFilter()
{
    const Filter f = buildFilter(true);
    return f && seccomp_load(static_cast<scmp_filter_ctx>(f.get())) == 0;
}

} // namespace mf::wmf
