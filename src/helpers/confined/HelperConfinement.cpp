#include "helpers/confined/HelperConfinement.h"

#include "helpers/confined/SandboxFilter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mf::helpers {

namespace {

// The kernel's Landlock interface (linux/landlock.h), spelled out here: the
// build machine's headers may predate the rights a newer kernel offers, and
// which ones apply is decided at run time from the ABI version.
struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet; // ABI 4
    std::uint64_t scoped;           // ABI 6
};
struct __attribute__((packed)) PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};
constexpr unsigned kCreateRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;

constexpr std::uint64_t kFsExecute = 1ull << 0;
constexpr std::uint64_t kFsWriteFile = 1ull << 1;
constexpr std::uint64_t kFsReadFile = 1ull << 2;
constexpr std::uint64_t kFsReadDir = 1ull << 3;
constexpr std::uint64_t kFsRemoveDir = 1ull << 4;
constexpr std::uint64_t kFsRemoveFile = 1ull << 5;
constexpr std::uint64_t kFsMakeChar = 1ull << 6;
constexpr std::uint64_t kFsMakeDir = 1ull << 7;
constexpr std::uint64_t kFsMakeReg = 1ull << 8;
constexpr std::uint64_t kFsMakeSock = 1ull << 9;
constexpr std::uint64_t kFsMakeFifo = 1ull << 10;
constexpr std::uint64_t kFsMakeBlock = 1ull << 11;
constexpr std::uint64_t kFsMakeSym = 1ull << 12;
constexpr std::uint64_t kFsRefer = 1ull << 13;    // ABI 2
constexpr std::uint64_t kFsTruncate = 1ull << 14; // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ull << 15; // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ull << 0;
constexpr std::uint64_t kNetConnectTcp = 1ull << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ull << 0;
constexpr std::uint64_t kScopeSignal = 1ull << 1;

// Every file-system right the kernel of this ABI knows: each one handled is
// denied unless a rule grants it.
std::uint64_t handledFs(int abi)
{
    std::uint64_t fs = kFsExecute | kFsWriteFile | kFsReadFile | kFsReadDir | kFsRemoveDir | kFsRemoveFile |
                       kFsMakeChar | kFsMakeDir | kFsMakeReg | kFsMakeSock | kFsMakeFifo | kFsMakeBlock | kFsMakeSym;
    if (abi >= 2)
        fs |= kFsRefer;
    if (abi >= 3)
        fs |= kFsTruncate;
    if (abi >= 5)
        fs |= kFsIoctlDev;
    return fs;
}

long createRuleset(const RulesetAttr* attr, std::size_t size, unsigned flags)
{
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
}

std::string lastError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

void HelperConfinement::leaveSession()
{
    // No controlling terminal to type into; fails harmlessly when the helper
    // already leads its session.
    ::setsid();
}

bool HelperConfinement::dropPrivileges()
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // The bounding set first (that needs CAP_SETPCAP, which goes last); the
    // loop ends past the kernel's last capability. Without CAP_SETPCAP (not
    // root) there is nothing in the effective set to lose.
    for (int cap = 0; cap < 64; ++cap) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL)
            break;
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

int HelperConfinement::landlockAbi()
{
    const long abi = createRuleset(nullptr, 0, kCreateRulesetVersion);
    return abi > 0 ? int(abi) : 0;
}

int HelperConfinement::restrictFiles(const std::vector<std::string>& readable, std::string* error)
{
    const int abi = landlockAbi();
    if (abi == 0) {
        *error = lastError("Landlock is not available");
        return 0;
    }
    RulesetAttr attr{};
    attr.handledAccessFs = handledFs(abi);
    if (abi >= 4)
        attr.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    if (abi >= 6)
        attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    const int ruleset = int(createRuleset(&attr, sizeof attr, 0));
    if (ruleset < 0) {
        *error = lastError("landlock_create_ruleset");
        return 0;
    }
    bool ok = true;
    for (const std::string& path : readable) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            continue; // a folder this machine does not have
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            // Reading only; a file's rule may hold file rights alone.
            PathBeneathAttr rule{S_ISDIR(st.st_mode) ? kFsReadFile | kFsReadDir : kFsReadFile, fd};
            if (::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) != 0) {
                *error = lastError(("landlock_add_rule " + path).c_str());
                ok = false;
            }
        }
        ::close(fd);
    }
    if (ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        *error = lastError("landlock_restrict_self");
        ok = false;
    }
    ::close(ruleset);
    return ok ? abi : 0;
}

std::vector<std::string> HelperConfinement::readablePaths()
{
    std::vector<std::string> paths = {"/usr", "/etc/fonts", "/var/cache/fontconfig"};
    // The helper's own file, wherever it lives (a build tree, /opt...).
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        paths.emplace_back(self, std::size_t(n));
    return paths;
}

bool HelperConfinement::closeInherited(int keep)
{
    const auto closeFrom = [](unsigned first, unsigned last) {
        if (first > last)
            return true;
        if (::syscall(SYS_close_range, first, last, 0) == 0)
            return true;
        if (errno != ENOSYS && errno != EPERM)
            return false;
        // A kernel before 5.9, or a filter that does not know the call: one
        // close per descriptor the limit allows.
        rlimit lim{};
        const unsigned top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_max != RLIM_INFINITY
                                 ? unsigned(std::min<rlim_t>(lim.rlim_max, 1u << 20))
                                 : 1u << 16;
        for (unsigned fd = first; fd <= std::min(last, top); ++fd)
            ::close(int(fd));
        return true;
    };
    const unsigned k = keep > 2 ? unsigned(keep) : 2u;
    return closeFrom(3, k - 1) && closeFrom(k + 1, ~0u);
}

HelperConfinement::Result HelperConfinement::enter(int socketFd, bool landlockRequired,
                                                   const std::vector<std::string>& readable, FilterProfile profile)
{
    Result r;
    if (!closeInherited(socketFd)) {
        r.error = lastError("closing inherited descriptors");
        return r;
    }
    leaveSession();
    if (!dropPrivileges()) {
        r.error = lastError("dropping privileges");
        return r;
    }
    std::string landlockError;
    r.landlockAbi = restrictFiles(readable, &landlockError);
    if (r.landlockAbi == 0 && landlockRequired) {
        r.error = landlockError;
        return r;
    }
    if (!installSandboxFilter(FilterStage::StartUp, profile)) {
        r.error = "the system-call filter could not be installed";
        return r;
    }
    r.ok = true;
    return r;
}

void HelperConfinement::limitMemory(long mib)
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
void HelperConfinement::limitCpuForNextPicture(long seconds)
{
    if (seconds <= 0)
        return;
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const rlim_t used = rlim_t(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1;
    // Only the soft limit moves: raising a hard limit takes a capability the
    // helper no longer has, so a hard limit set with it would stay at the
    // first picture's and end the helper once its whole life had used that.
    rlimit lim{0, RLIM_INFINITY};
    getrlimit(RLIMIT_CPU, &lim);
    lim.rlim_cur = std::min(used + rlim_t(seconds), lim.rlim_max);
    setrlimit(RLIMIT_CPU, &lim);
}

bool HelperConfinement::lockDown(FilterProfile profile)
{
    return installSandboxFilter(FilterStage::Serving, profile);
}

} // namespace mf::helpers
