/*
 * Overwrites a by-value copy of the defaults with what argv sets, and lists the environment by
 * name, leaving the values out.
 */
#include "helpers/confined/HelperOptions.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace mf::helpers {

HelperOptions HelperOptions::parse(int argc, char** argv, HelperOptions o)
{
    // Each number is its prefix's length, '=' included, and also the offset of the value: "--fd=7"
    // matches 5 characters and reads "7". A repeated option's last value wins; an unknown argument
    // is skipped.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strncmp(a, "--fd=", 5))
            o.fd = std::atoi(a + 5);
        else if (!std::strncmp(a, "--memory-mib=", 13))
            o.memoryMiB = std::atol(a + 13);
        else if (!std::strncmp(a, "--cpu-seconds=", 14))
            o.cpuSeconds = std::atol(a + 14);
        else if (!std::strncmp(a, "--budget-ms=", 12))
            o.budgetMs = std::atol(a + 12);
        else if (!std::strncmp(a, "--confinement=", 14))
            o.confinement = a + 14;
        else if (!std::strcmp(a, "--confinement-report"))
            o.confinementReport = true;
        else if (!std::strncmp(a, "--decoders=", 11))
            o.decoders = a + 11;
        else if (!std::strncmp(a, "--probe=", 8))
            o.probes = a + 8;
        else if (!std::strncmp(a, "--probe-read=", 13))
            o.probeRead = a + 13;
    }
    return o;
}

HelperOptions HelperOptions::parse(int argc, char** argv)
{
    return parse(argc, argv, HelperOptions());
}

// Reads the live environment, so HelperStartup::start() calls it before its own setenv(), which
// would otherwise show up in the report.
std::string environmentNames()
{
    std::string names;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // "HOME=/x" then "LANG=C" gives "HOME,LANG"; an entry without '=' is taken whole.
        names += (names.empty() ? "" : ",") + std::string(*e, eq ? std::size_t(eq - *e) : std::strlen(*e));
    }
    return names;
}

} // namespace mf::helpers
