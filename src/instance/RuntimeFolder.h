#pragma once

#include <QString>

class QProcessEnvironment;

namespace mf {

// The user's private runtime folder ($XDG_RUNTIME_DIR), where the program's
// hand-over socket and its lock live: only a folder that is really private
// is used (an absolute path to a folder, not a link, owned by this user,
// with no access for group or others), as the desktop's rules require of it.
struct RuntimeFolder {
    QString path; // without a trailing '/'; empty: none to use
    QString why;  // why there is none, for a notice; empty when unset or usable

    static RuntimeFolder find(const QProcessEnvironment& environment);
};

} // namespace mf
