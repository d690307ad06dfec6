#pragma once

// What the helper's confinement lets through, asked from inside: the tests
// start the helper the way every render starts it and have it try what no
// render may do.

#include <string>

namespace mf::helpers {

struct HelperOptions;

class ConfinementProbe {
public:
    // One line about this process, taken right after it confined itself:
    // "landlock=N nnp=1 seccomp=2 caps=none bounding=none env=NAME,NAME"
    // (caps: effective, permitted, inheritable, ambient; bounding: the
    // bounding set, which only a privileged process can empty).
    static std::string describe(int landlockAbi, const std::string& environmentNames);

    // Runs the named probes (comma-separated, "all" for every one) in turn,
    // writing "trying NAME" before each and "NAME=VERDICT" after it to fd.
    // VERDICT is allowed, denied (EPERM or EACCES), absent (ENOENT) or
    // failed:ERRNO. A probe whose call ends the process leaves its
    // "trying" line unanswered. readPath is a file the "read" probe opens.
    static void run(int fd, const std::string& names, const std::string& readPath);

    // A confined helper's first words to the program: the hello (filtered,
    // Landlock's ABI), then, when the tests asked for them, the report and
    // the probes instead of serving. -1: go on and serve; otherwise the
    // helper's exit status.
    static int greet(const HelperOptions& opt, int landlockAbi, const std::string& report);
};

} // namespace mf::helpers
