/*
 * Makes the program run again at intervals and after a login, through systemd's user manager or,
 * when that does not answer, an autostart entry. start asks systemctl first and lets the answer
 * choose the way; stop clears up after both. File paths and tool calls draw on the same process
 * environment, so the units land under the configuration folder named there.
 */
#include "RotationTimer.h"

#include "backgrounds/RotationSchedule.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace mf {

namespace {

const QString kTimer = RotationSchedule::kUnit + QStringLiteral(".timer");
const QString kService = RotationSchedule::kUnit + QStringLiteral(".service");

bool writeText(const QString& path, const QString& text, QString* error)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    // QSaveFile puts the file in place only at commit, so a failed write leaves an older one as it
    // was.
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    *error = QStringLiteral("%1 could not be written: %2").arg(displayName(path), out.errorString());
    return false;
}

} // namespace

// tools_ is built from the member process_, as the parameter has been moved from by then; this
// needs process_ declared before tools_ in the class.
RotationTimer::RotationTimer(QString program, QProcessEnvironment process)
    : program_(std::move(program)), process_(std::move(process)), tools_(process_)
{
}

QString RotationTimer::configHome(const QProcessEnvironment& process)
{
    const QString config = process.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.startsWith(QLatin1Char('/')))
        return config;
    return process.value(QStringLiteral("HOME"), native::homePath()) + QStringLiteral("/.config");
}

QString RotationTimer::unitFolder(const QProcessEnvironment& process)
{
    return configHome(process) + QStringLiteral("/systemd/user/");
}

QString RotationTimer::autostartFile(const QProcessEnvironment& process)
{
    return configHome(process) + QStringLiteral("/autostart/") + RotationSchedule::kUnit + QStringLiteral(".desktop");
}

bool RotationTimer::systemctl(const QStringList& args, QString* said) const
{
    QString why;
    const bool ran =
        tools_.run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args, nullptr, &why);
    if (said)
        *said = why;
    return ran;
}

bool RotationTimer::start(int minutes, QString* how, QString* error)
{
    const QString units = unitFolder(process_);
    // A user manager answers: a timer that outlives the window and comes
    // back with every login.
    if (systemctl({QStringLiteral("show-environment")})) {
        if (!writeText(units + kService, RotationSchedule::serviceUnit(program_), error) ||
            !writeText(units + kTimer, RotationSchedule::timerUnit(minutes), error))
            return false;
        QString said;
        // The order matters: daemon-reload makes the manager read the files just written, enable
        // brings the timer back at login, and restart applies a new interval to a timer already
        // running. The first failure ends the chain, so said holds its text.
        if (!systemctl({QStringLiteral("daemon-reload")}, &said) ||
            !systemctl({QStringLiteral("enable"), kTimer}, &said) ||
            !systemctl({QStringLiteral("restart"), kTimer}, &said)) {
            *error = QStringLiteral("the timer could not be started: %1").arg(said);
            return false;
        }
        // Taken away only once the timer runs, so that the two do not both change the background.
        QFile::remove(autostartFile(process_));
        if (how)
            *how = QStringLiteral("systemd");
        return true;
    }
    // No user manager: an autostart entry for the next logins, and the loop now.
    if (!writeText(autostartFile(process_), RotationSchedule::autostartEntry(program_), error))
        return false;
    QProcess::startDetached(program_, {QStringLiteral("--rotate-backgrounds")});
    if (how)
        *how = QStringLiteral("autostart");
    return true;
}

void RotationTimer::stop()
{
    const QString units = unitFolder(process_);
    if (QFile::exists(units + kTimer)) {
        // Disabled while its unit file is still there; the reload afterwards makes the manager
        // forget the removed units.
        systemctl({QStringLiteral("disable"), QStringLiteral("--now"), kTimer});
        QFile::remove(units + kTimer);
        QFile::remove(units + kService);
        systemctl({QStringLiteral("daemon-reload")});
    }
    QFile::remove(autostartFile(process_));
}

} // namespace mf
