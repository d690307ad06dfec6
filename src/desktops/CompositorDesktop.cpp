/*
 * Sets and reads the background by passing the call to whichever wallpaper tool runs() finds,
 * hyprpaper before awww before swww. Nothing is remembered between calls, so a tool started or
 * stopped in the meantime is noticed.
 */
#include "CompositorDesktop.h"

#include "desktops/HyprpaperDesktop.h"
#include "desktops/SwwwDesktop.h"

namespace mf {

CompositorDesktop::CompositorDesktop(DesktopSession session, QString name)
    : session_(std::move(session)), name_(std::move(name))
{
}

std::unique_ptr<DesktopBackground> CompositorDesktop::running()
{
    if (auto hyprpaper = std::make_unique<HyprpaperDesktop>(session_); hyprpaper->runs())
        return hyprpaper;
    for (const char* client : {"awww", "swww"}) {
        if (auto daemon = std::make_unique<SwwwDesktop>(session_, QString::fromLatin1(client)); daemon->runs())
            return daemon;
    }
    return nullptr;
}

void CompositorDesktop::set(const QString& path, const BackgroundRequest& request, Done done)
{
    if (std::unique_ptr<DesktopBackground> tool = running()) {
        tool->set(path, request, std::move(done));
        return;
    }
    // No tool took the request, so done is called here, before set() returns, to keep the promise
    // that it is called once.
    done({false, QStringLiteral("%1 draws no background itself, and no wallpaper tool answers here: install and "
                                "start one (hyprpaper, awww, or swaybg with sway).")
                     .arg(name_.isEmpty() ? QStringLiteral("This compositor") : name_)});
}

QStringList CompositorDesktop::shown()
{
    // With no tool running there is nothing to ask, and the list is empty.
    std::unique_ptr<DesktopBackground> tool = running();
    return tool ? tool->shown() : QStringList();
}

} // namespace mf
