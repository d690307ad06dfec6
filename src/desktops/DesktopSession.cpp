/*
 * Builds the session value from the running program's environment, session bus and screens, with
 * thirty seconds as the portal's limit.
 */
#include "DesktopSession.h"

#include "desktops/ScreenInfo.h"

namespace mf {

DesktopSession DesktopSession::fromSystem()
{
    QStringList screens;
    for (const ScreenInfo& s : ScreenInfo::ofSystem())
        screens << s.name;
    return DesktopSession{qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QDBusConnection::sessionBus(),
                          QProcessEnvironment::systemEnvironment(), 30000, screens};
}

} // namespace mf
