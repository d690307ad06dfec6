#pragma once

// How a confined helper (the metafile helper, a decode worker) confines
// itself. HelperStartup calls it first thing in main():
//
//   HelperConfinement::Result r = HelperConfinement::enter(socketFd, landlockRequired);
//   ... start-up: libraries, Qt, fonts ...
//   HelperConfinement::lockDown();   // before the first untrusted byte
//
// enter() closes every descriptor the helper was started with but its
// standard streams and its socket to the program, leaves the program's
// session, sets no_new_privs, drops every
// capability (bounding, ambient, effective, permitted, inheritable), applies
// Landlock where the kernel has it (read-only beneath the folders drawing
// needs, no writes, no TCP, abstract sockets and signals kept inside) and
// installs the start-up system-call filter. lockDown() installs the serving
// filter (see SandboxFilter.h).

#include "helpers/confined/SandboxFilter.h"

#include <string>
#include <vector>

namespace mf::helpers {

class HelperConfinement {
public:
    struct Result {
        bool ok = false;     // confined as asked
        int landlockAbi = 0; // the Landlock ABI applied; 0 when none
        std::string error;   // why not, when !ok
    };

    // socketFd: the one descriptor kept open besides 0, 1 and 2.
    // landlockRequired: fail (and leave the helper to refuse work) when
    // Landlock cannot be applied; otherwise it is applied where it can be.
    // readable: what Landlock leaves readable (a helper reading other
    // folders than a metafile's fonts passes its own list).
    // profile: which helper's system-call filter (see SandboxFilter.h).
    static Result enter(int socketFd, bool landlockRequired, const std::vector<std::string>& readable = readablePaths(),
                        FilterProfile profile = FilterProfile::Metafile);
    static bool lockDown(FilterProfile profile = FilterProfile::Metafile);

    // Limits: the address space (MiB; 0 none), no core files.
    static void limitMemory(long mib);
    // CPU time is counted over the helper's life, so each picture gets its
    // allowance on top of what has been used so far; past it the kernel's
    // SIGXCPU ends the process.
    static void limitCpuForNextPicture(long seconds);

    // The parts, for tests and for helpers that need another order.
    // Closes every descriptor above 2 but `keep`: whatever the program was
    // started with and left open (a launcher's file, the session bus) never
    // reaches code that reads untrusted data.
    static bool closeInherited(int keep);
    static void leaveSession();
    static bool dropPrivileges();
    // The kernel's Landlock ABI version; 0 when Landlock is not available.
    static int landlockAbi();
    // Applies Landlock: reading (files and folders) beneath readable only,
    // nothing written, created or removed anywhere, no TCP bind or connect
    // (ABI 4), no abstract Unix socket or signal outside (ABI 6). Returns
    // the ABI applied, 0 when it could not be applied.
    static int restrictFiles(const std::vector<std::string>& readable, std::string* error);
    // What a render helper reads: /usr (libraries, plugins, fonts), the font
    // configuration and cache, and the helper's own file.
    static std::vector<std::string> readablePaths();
};

} // namespace mf::helpers
