#pragma once

// The system calls a metafile render helper may make. Rendering reads fonts
// and talks over the socket it was given; it never opens a network socket,
// starts a program, traces another process or makes, changes or removes a
// file. Everything else is allowed: the renderer's needs are broad (memory,
// threads, clocks) and those calls cannot reach past the sandbox.

namespace mf::wmf {

// Writes the filter as a BPF program (what `bwrap --seccomp FD` reads) to fd.
// Starting a program stays allowed, since bubblewrap applies the filter just
// before it starts the helper. False when the filter could not be built.
bool exportSandboxFilter(int fd);

// Installs the whole filter, starting programs included, on the calling
// process; the helper calls it once it runs. False when it could not.
bool installSandboxFilter();

} // namespace mf::wmf
