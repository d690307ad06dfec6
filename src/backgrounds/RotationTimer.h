#pragma once

#include "desktops/ToolRunner.h"

#include <QProcessEnvironment>
#include <QString>

namespace mf {

// What makes a rotation go on after the window closes and after logging in
// again: a systemd user timer and its service where a user manager answers
// (systemctl --user), otherwise an XDG autostart entry that starts the
// program's windowless loop, here and at every login.
class RotationTimer {
public:
    // `program` is what the timer and the entry run; `process` gives
    // XDG_CONFIG_HOME and HOME for their files, PATH for systemctl.
    RotationTimer(QString program, QProcessEnvironment process);

    // A change every `minutes`: "systemd" or "autostart" in `how` (when
    // given), or false with the line saying why.
    bool start(int minutes, QString* how, QString* error);
    // Takes the timer or the entry away (the loop sees the rotation gone
    // and ends by itself).
    void stop();

    // $XDG_CONFIG_HOME, or ~/.config.
    static QString configHome(const QProcessEnvironment& process);
    // Where the timer's files and the autostart entry go.
    static QString unitFolder(const QProcessEnvironment& process);
    static QString autostartFile(const QProcessEnvironment& process);

private:
    bool systemctl(const QStringList& args, QString* said = nullptr) const;

    QString program_;
    QProcessEnvironment process_;
    ToolRunner tools_;
};

} // namespace mf
