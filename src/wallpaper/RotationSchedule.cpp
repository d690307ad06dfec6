/*
 * Builds the text of the systemd units and of the autostart entry that keep a rotation running;
 * nothing is written to disk here. Each builder puts the program's path through the quoting
 * function of its format, because systemd and desktop entries escape different characters.
 */
#include "RotationSchedule.h"

namespace mf {

QString RotationSchedule::systemdWord(const QString& word, bool executable)
{
    // In double quotes, systemd takes \" and \\ as escapes; '%' starts a
    // specifier and '$' a variable unless doubled.
    QString w = word;
    // Backslashes are doubled first; done later, that step would also double the ones added before
    // quotes.
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('%'), QLatin1String("%%"));
    if (!executable)
        w.replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + w + QLatin1Char('"');
}

QString RotationSchedule::desktopEntryWord(const QString& word)
{
    // As freedesktop.org desktop entries take an argument: quoted, with \", \`, \$ and \\
    // escaped inside, then every backslash doubled once more by the string
    // escape rules of the key's value; '%' doubled as a field code.
    QString w;
    // The two escaping layers have to run in this order: a$b first becomes a\$b and then a\\$b,
    // while a single backslash ends up as four.
    for (const QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            w += QLatin1Char('\\');
        w += c;
    }
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + w + QLatin1Char('"');
}

QString RotationSchedule::serviceUnit(const QString& program)
{
    // Behind env the path is an ordinary argument, so systemdWord is called without the executable
    // flag and doubles '$' as well.
    return QStringLiteral("[Unit]\n"
                          "Description=Marrowfen Browser: the next desktop background\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%1 --next-background\n")
        .arg(program.contains(QLatin1Char('"')) || program.contains(QLatin1Char('\''))
                 ? QStringLiteral("/usr/bin/env ") + systemdWord(program)
                 : systemdWord(program, true));
}

QString RotationSchedule::timerUnit(int minutes)
{
    // The single argument fills all three %1 places. OnActiveSec alone would fire once;
    // OnUnitActiveSec repeats it after each run, and AccuracySec keeps systemd from delaying a run
    // by up to its default minute.
    return QStringLiteral("[Unit]\n"
                          "Description=Marrowfen Browser: change the desktop background every %1 minutes\n"
                          "\n"
                          "[Timer]\n"
                          "OnActiveSec=%1min\n"
                          "OnUnitActiveSec=%1min\n"
                          "AccuracySec=10s\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(minutes);
}

QString RotationSchedule::autostartEntry(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Marrowfen Browser background rotation\n"
                          "Comment=Changes the desktop background from a category\n"
                          "Exec=%1 --rotate-backgrounds\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopEntryWord(program));
}

} // namespace mf
