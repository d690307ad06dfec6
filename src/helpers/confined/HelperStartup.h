#pragma once

// The start-up every confined helper's main() runs before it serves, in
// this order: its options from the command line, and the names of the
// variables it was started with (for the tests' report); its confinement
// (HelperConfinement::enter: no descriptor but its socket, its own session,
// no privileges, Landlock, the start-up system-call filter), without which
// it does no work; its memory limit, then Qt (offscreen, a small thread
// pool); what the helper must load while new code may still be mapped (its
// decoders); the serving filter (HelperConfinement::lockDown); last its
// greeting, or, when the tests asked, the report and the probes in place of
// serving.

#include "helpers/confined/HelperOptions.h"
#include "helpers/confined/SandboxFilter.h"

#include <functional>
#include <memory>

class QGuiApplication;

namespace mf::helpers {

class HelperStartup {
public:
    // Where a helper is started: inside bubblewrap (Landlock added where the
    // kernel has it), or confined by Landlock alone (without it the helper
    // refuses to work), or by its own system-call filter alone.
    enum class Confinement { Bubblewrap, Landlock, None };

    struct Settings {
        const char* program = ""; // its name, for its one line on standard error
        FilterProfile profile = FilterProfile::Metafile;
        // What a command line that names neither bubblewrap nor Landlock
        // (--confinement=none, or none at all) means for this helper.
        Confinement otherwise = Confinement::Landlock;
        HelperOptions defaults;  // what the command line does not set
        bool limitMemory = true; // false: a sanitizer's shadow memory cannot live under a limit
    };

    HelperStartup(int& argc, char** argv, const Settings& settings);
    ~HelperStartup();
    HelperStartup(const HelperStartup&) = delete;
    HelperStartup& operator=(const HelperStartup&) = delete;

    // Runs the start-up; `load` is called once Qt runs and before the
    // serving filter. -1: serve now, on options().fd; otherwise the status
    // main() returns.
    int start(const std::function<void(const HelperOptions&)>& load = {});

    const HelperOptions& options() const { return options_; }

private:
    int& argc_;
    char** argv_;
    Settings settings_;
    HelperOptions options_;
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace mf::helpers
