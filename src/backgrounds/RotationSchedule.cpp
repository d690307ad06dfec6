#include "RotationSchedule.h"

#include "core/NativePath.h"

namespace mf {

namespace {

// The escapes both formats share for the control characters a path may hold.
QString escapedControls(QString w)
{
    return w.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

// systemd refuses a quote or a control character in an executable's name,
// not in an argument.
bool runThroughEnv(const QString& program)
{
    for (const QChar c : program)
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c.unicode() < 0x20)
            return true;
    return false;
}

} // namespace

QString RotationSchedule::unwritableProgram(const QString& program)
{
    if (hasEscapedBytes(program))
        return QStringLiteral("the program's path is not UTF-8 (%1), which a timer or an autostart entry cannot name; "
                              "move the program to a folder whose path is")
            .arg(displayName(program));
    for (const QChar c : program) {
        const bool escapable = c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
        if ((c.unicode() < 0x20 || c.unicode() == 0x7f) && !escapable)
            return QStringLiteral("the program's path holds a control character (U+%1), which a timer or an "
                                  "autostart entry cannot name; move the program to a folder whose path has none")
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return {};
}

QString RotationSchedule::systemdWord(const QString& word, bool executable)
{
    // In double quotes, systemd takes \" and \\ as escapes; '%' starts a
    // specifier and '$' a variable unless doubled.
    QString w = word;
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('%'), QLatin1String("%%"));
    if (!executable)
        w.replace(QLatin1Char('$'), QLatin1String("$$"));
    // A line break or tab as its C escape, which systemd reads inside quotes:
    // written as it is, it would end the line and start another setting.
    return QLatin1Char('"') + escapedControls(w) + QLatin1Char('"');
}

QString RotationSchedule::desktopEntryWord(const QString& word)
{
    // As freedesktop.org desktop entries take an argument: quoted, with \",
    // \`, \$ and \\ escaped inside, then every backslash doubled once more
    // by the string escape rules of the key's value; '%' doubled as a field
    // code.
    QString w;
    for (const QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            w += QLatin1Char('\\');
        w += c;
    }
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('%'), QLatin1String("%%"));
    // A line break or tab by the string escapes (\n, \t, \r): written as
    // it is, it would end the Exec key and start another.
    return QLatin1Char('"') + escapedControls(w) + QLatin1Char('"');
}

QString RotationSchedule::serviceUnit(const QString& program)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Marrowfen Browser: the next desktop background\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%1 --next-background\n")
        .arg(runThroughEnv(program) ? QStringLiteral("/usr/bin/env ") + systemdWord(program)
                                    : systemdWord(program, true));
}

QString RotationSchedule::timerUnit(int minutes)
{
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
