#pragma once

#include "desktops/DesktopBackground.h"
#include "desktops/DesktopProfile.h"
#include "desktops/DesktopSession.h"
#include "desktops/SettingsTool.h"
#include "desktops/ToolRunner.h"

#include <QList>
#include <QString>

namespace mf {

// sway: each output's picture and mode through its IPC (swaymsg output
// NAME bg FILE MODE), which has sway start swaybg; read back from the
// arguments of the swaybg that sway runs (found by its SWAYSOCK), since
// sway does not report the background. Kept for sway's next start the way
// sway keeps it: `output` lines in a file of the program's own that the
// user's sway configuration includes. sway expands a picture's path as a
// shell would, so only a plain path is handed to it.
class SwayDesktop : public DesktopBackground, private SettingsTool {
public:
    explicit SwayDesktop(DesktopSession session);

    // One output, or every output sway has.
    void set(const QString& path, const BackgroundRequest& request, Done done) override;
    QStringList shown() override;

    // One output's background as swaybg was started with it.
    struct Output {
        QString name; // an output's name, or "*" for all the others
        QString image;
        QString mode;
    };
    // Reads swaybg's arguments (-o NAME -i FILE -m MODE ..., long forms too).
    static QList<Output> fromSwaybgArguments(const QStringList& args);
    // The lines of sway's configuration that show these backgrounds.
    static QString configLines(const QList<Output>& outputs);
    // Where those lines are kept, in sway's folder under XDG_CONFIG_HOME.
    static QString configFile(const QProcessEnvironment& process);

private:
    bool read(const Setting& setting, Reading* now, QString* error) override;
    bool write(const Setting& setting, const Reading& before, QString* error) override;
    bool restore(const Setting& setting, const Reading& before, QString* error) override;
    bool outputs(QStringList* names, QString* error);
    QString socket();
    QList<Output> running();
    bool command(const QString& output, const QString& image, const QString& mode, QString* error);
    void persist();

    DesktopSession session_;
    DesktopProfile profile_;
    ToolRunner tools_;
    QString socket_;
};

} // namespace mf
