#pragma once

#include <QString>

namespace mf {

// The files that make a rotation go on after the window closes and after
// logging in again: a systemd user timer and its service where a user
// manager runs, otherwise an XDG autostart entry that starts the program's
// windowless loop. Pure text, so the files are checked as written.
namespace RotationSchedule {

inline const QString kUnit = QStringLiteral("marrowfen-browser-background");

// The service: one change, `program --next-background` (through
// /usr/bin/env when the path has a quote or a line break, which systemd
// refuses in an executable's name).
QString serviceUnit(const QString& program);
// The timer: every `minutes`, counted from when it was started and from
// each run, and started again with the session.
QString timerUnit(int minutes);
// The autostart entry running `program --rotate-backgrounds`.
QString autostartEntry(const QString& program);

// Why the program's path cannot be named in a unit or an entry (a byte
// that is not UTF-8, a control character neither format can escape);
// empty when it can.
QString unwritableProgram(const QString& program);

// A word of a unit's ExecStart= line, quoted: '%' kept literal, and '$'
// too in an argument (the executable's name takes no variables); a line
// break or tab by its C escape.
QString systemdWord(const QString& word, bool executable = false);
// A path as one word of a desktop entry's Exec= key (a line break or tab
// by the value's string escapes).
QString desktopEntryWord(const QString& word);

} // namespace RotationSchedule

} // namespace mf
