#pragma once

// Where the confined helpers run, chosen once for every pool that consults
// the choice: the first helper any of them starts tries the sandboxes in
// order (bubblewrap, then Landlock alone), and where it starts confined is
// where every later helper of every pool starts. A helper missing or failing
// on its own says nothing about a sandbox: the choice then stays open for the
// next start. Thread-safe.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace mf::helpers {

enum class Sandbox { Undecided, Bubblewrap, Landlock, None };

// "bubblewrap", "landlock", "none" or "undecided": also how a helper's
// --confinement names it.
const char* sandboxName(Sandbox sandbox);

class SandboxChoice {
public:
    // What one try to start a helper in a sandbox found.
    enum class Tried { Started, SandboxFailed, HelperFailed };
    // Starts a helper in the sandbox; *error says why it did not.
    using Try = std::function<Tried(Sandbox sandbox, QString* error)>;

    // The sandboxes to try, in this order; none of them working chooses None.
    explicit SandboxChoice(std::vector<Sandbox> candidates = {Sandbox::Bubblewrap, Sandbox::Landlock});

    // The candidates a test's narrowing leaves (MF_DECODE_SANDBOX and
    // MF_WMF_SANDBOX hold it): "landlock" Landlock alone, "none" none at all,
    // anything else both. It can only take choices away.
    static std::vector<Sandbox> narrowedTo(const QByteArray& only);

    const std::vector<Sandbox>& candidates() const { return candidates_; }

    // The choice made, Undecided before.
    Sandbox chosen() const;

    // Makes the choice when it is still open, trying each candidate in turn
    // (one caller at a time; the others wait and take its choice). Undecided
    // when a helper failed on its own: *helperError says why.
    Sandbox decide(const Try& attempt, QString* helperError);

    // Why the sandboxes tried before the choice did not work, as
    // " (bubblewrap: why; ...)", or empty.
    QString reasons() const;

    // Writes the line to standard error, prefixed by the program's name,
    // unless it was written before: every pool says where its helpers run
    // once, and pools of one kind say it once between them.
    void sayOnce(const QString& line);

private:
    const std::vector<Sandbox> candidates_;
    mutable std::mutex mutex_;
    std::mutex deciding_; // held while one caller tries the candidates
    Sandbox chosen_ = Sandbox::Undecided;
    QStringList why_;
    std::set<QString> said_;
};

} // namespace mf::helpers
