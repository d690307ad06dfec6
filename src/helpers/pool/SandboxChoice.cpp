/*
 * Settles on one sandbox by trying the candidates in order and remembers the result for whoever
 * asks later. decide() runs the caller's attempt under deciding_ and takes mutex_ only to read or
 * store the result, so chosen(), reasons() and sayOnce() never wait for a helper to start. The
 * failures collected on the way become the text of reasons().
 */
#include "helpers/pool/SandboxChoice.h"

#include <cstdio>
#include <utility>

namespace mf::helpers {

const char* sandboxName(Sandbox sandbox)
{
    switch (sandbox) {
    case Sandbox::Undecided:
        break;
    case Sandbox::Bubblewrap:
        return "bubblewrap";
    case Sandbox::Landlock:
        return "landlock";
    case Sandbox::None:
        return "none";
    }
    return "undecided";
}

SandboxChoice::SandboxChoice(std::vector<Sandbox> candidates) : candidates_(std::move(candidates)) {}

std::vector<Sandbox> SandboxChoice::narrowedTo(const QByteArray& only)
{
    if (only == "landlock")
        return {Sandbox::Landlock};
    if (only == "none")
        return {};
    return {Sandbox::Bubblewrap, Sandbox::Landlock};
}

Sandbox SandboxChoice::chosen() const
{
    std::lock_guard lock(mutex_);
    return chosen_;
}

Sandbox SandboxChoice::decide(const Try& attempt, QString* helperError)
{
    // Held through all the attempts, so an attempt must not call decide() itself: it would wait
    // for its own caller.
    std::lock_guard deciding(deciding_);
    if (const Sandbox made = chosen(); made != Sandbox::Undecided)
        return made;
    Sandbox chosen = Sandbox::None;
    QStringList why;
    for (const Sandbox s : candidates_) {
        QString error;
        const Tried tried = attempt(s, &error);
        if (tried == Tried::Started) {
            chosen = s;
            break;
        }
        if (tried == Tried::HelperFailed) {
            *helperError = error;
            // Nothing is stored, not even the reasons gathered so far, so the next call begins
            // again at the first candidate.
            return Sandbox::Undecided;
        }
        why << QStringLiteral("%1: %2").arg(QLatin1String(sandboxName(s)), error);
    }
    // Reached with None too, when the list is empty or each candidate failed; that is as final as
    // a sandbox that worked.
    std::lock_guard lock(mutex_);
    chosen_ = chosen;
    why_ = why;
    return chosen;
}

QString SandboxChoice::reasons() const
{
    std::lock_guard lock(mutex_);
    return why_.isEmpty() ? QString() : QStringLiteral(" (") + why_.join(QStringLiteral("; ")) + ')';
}

void SandboxChoice::sayOnce(const QString& line)
{
    {
        std::lock_guard lock(mutex_);
        if (!said_.insert(line).second)
            return;
    }
    std::fprintf(stderr, "marrowfen-browser: %s\n", qPrintable(line));
}

} // namespace mf::helpers
