#pragma once

// One confined helper a pool started: its process, which leads a session of
// its own (inside bubblewrap the process is bubblewrap's, and the session
// holds everything it started), and the program's end of its socket. It
// starts with an empty environment but for the few variables it needs, its
// socket as descriptor 3 and nothing else of the program's, and does no work
// until its greeting says it holds the confinement its sandbox promises.
// Ended (killed and waited for) when destroyed.

#include "helpers/confined/SandboxFilter.h"
#include "helpers/pool/SandboxChoice.h"
#include "helpers/wire/SocketIo.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace mf::helpers {

class HelperProcess {
public:
    struct Launch {
        QString path; // the helper program
        QString name; // what it is, for messages ("metafile helper")
        Sandbox sandbox = Sandbox::Bubblewrap;
        FilterProfile profile = FilterProfile::Metafile; // the filter bubblewrap applies at launch
        // A blocking receive on its socket ends after this long.
        std::chrono::milliseconds receiveTimeout{4000};
        std::vector<std::string> arguments; // after --fd and --confinement
    };

    // Starts the helper and waits for its greeting. Null when it did not
    // start confined: *error says why, and *helperFault whether the fault was
    // the helper's own (missing, or failing for itself) rather than the
    // sandbox's.
    static std::unique_ptr<HelperProcess> start(const Launch& launch, QString* error, bool* helperFault);

    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    int pid() const { return pid_; }
    int socket() const { return fd_; }

    // An idle helper has nothing to say: readable means it has gone.
    bool goneWhileIdle() const;

    // What it writes until it closes its end, once it has then ended by
    // itself, each within the time a start may take; its own wait status (a
    // filter's SIGSYS, say) goes to *status rather than the kill's.
    QByteArray readUntilEnd(int* status);

    // Ends its whole session now; returns its wait status (-1 once ended).
    int end();

private:
    HelperProcess(int pid, int fd) : pid_(pid), fd_(fd) {}

    int pid_ = -1;
    int fd_ = -1;
};

} // namespace mf::helpers
