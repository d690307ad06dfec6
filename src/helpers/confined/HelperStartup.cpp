#include "helpers/confined/HelperStartup.h"

#include "helpers/confined/ConfinementProbe.h"
#include "helpers/confined/HelperConfinement.h"
#include "helpers/wire/Greeting.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mf::helpers {

namespace {

HelperStartup::Confinement confinementOf(const std::string& named, HelperStartup::Confinement otherwise)
{
    if (named == "bubblewrap")
        return HelperStartup::Confinement::Bubblewrap;
    if (named == "landlock")
        return HelperStartup::Confinement::Landlock;
    return otherwise;
}

} // namespace

HelperStartup::HelperStartup(int& argc, char** argv, const Settings& settings)
    : argc_(argc), argv_(argv), settings_(settings), options_(HelperOptions::parse(argc, argv, settings.defaults))
{
}

HelperStartup::~HelperStartup() = default;

int HelperStartup::start(const std::function<void(const HelperOptions&)>& load)
{
    const std::string startedWith = environmentNames();
    // Before anything reads a byte from the program.
    const bool landlockRequired = confinementOf(options_.confinement, settings_.otherwise) == Confinement::Landlock;
    const HelperConfinement::Result confined =
        HelperConfinement::enter(options_.fd, landlockRequired, HelperConfinement::readablePaths(), settings_.profile);
    if (!confined.ok) {
        std::fprintf(stderr, "%s: %s\n", settings_.program, confined.error.c_str());
        return kHelperUnconfined;
    }
    const std::string report = options_.confinementReport
                                   ? ConfinementProbe::describe(confined.landlockAbi, startedWith) + "\n"
                                   : std::string();
    if (settings_.limitMemory)
        HelperConfinement::limitMemory(options_.memoryMiB);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    // Qt spreads work on large images over its thread pool: a thread for each
    // core, each reserving a stack, would take a quarter of the address space.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setStackSize(1024 * 1024);
    if (load)
        load(options_);

    // From here on: no programs, no sockets, no new or changed files, no
    // new executable memory.
    if (!HelperConfinement::lockDown(settings_.profile))
        return kHelperUnconfined;
    return ConfinementProbe::greet(options_, confined.landlockAbi, report);
}

} // namespace mf::helpers
