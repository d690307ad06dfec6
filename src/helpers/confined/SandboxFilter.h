#pragma once

// The system calls a render helper may make: an allowlist, everything else
// fails with EPERM, and the calls no path of the helper ever makes (tracing,
// io_uring, pidfds, keys, namespaces, mounts, BPF...) end the process.
//
// A helper's life has three stages, each allowed a little less than the one
// before:
//   Launch   what bubblewrap applies just before it starts the helper (and
//            to its own first process, which waits for the helper): the
//            start-up set plus starting that one program and waiting;
//   StartUp  loading libraries and plugins, reading fonts, confining itself
//            (no untrusted byte has been read yet);
//   Serving  drawing: reading fonts read-only, memory without new code,
//            threads, clocks, and I/O on the descriptors it already holds.

namespace mf::helpers {

enum class FilterStage { Launch, StartUp, Serving };

// Which helper the filter holds: the metafile helper, or a picture decode
// worker, which may also take a descriptor over its socket and hand back
// pixels in a sealed memory file (sendmsg/recvmsg, memfd_create, ftruncate,
// fcntl's seals).
enum class FilterProfile { Metafile, Decoder };

// Writes the Launch filter as a BPF program (what `bwrap --seccomp FD`
// reads) to fd. False when the filter could not be built.
bool exportSandboxFilter(int fd, FilterProfile profile = FilterProfile::Metafile);

// Installs the stage's filter on the calling process and all its threads
// (setting no_new_privs first). False when it could not.
bool installSandboxFilter(FilterStage stage, FilterProfile profile = FilterProfile::Metafile);

} // namespace mf::helpers
