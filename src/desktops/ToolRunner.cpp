/*
 * Finds a program in the session's PATH, runs it with the session's environment and blocks the
 * calling thread until it ends or is given up. A failure to find it, to finish or to succeed
 * becomes a sentence for the user.
 */
#include "ToolRunner.h"

#include <QProcess>
#include <QStandardPaths>

namespace mf {

namespace {
constexpr int kProgramTimeoutMs = 15000;
}

ToolRunner::ToolRunner(QProcessEnvironment process) : process_(std::move(process)) {}

QString ToolRunner::find(const QString& program) const
{
    return QStandardPaths::findExecutable(program, process_.value(QStringLiteral("PATH")).split(QLatin1Char(':')));
}

bool ToolRunner::has(const QString& program) const
{
    return !find(program).isEmpty();
}

bool ToolRunner::run(const QString& program, const QStringList& args, QByteArray* out, QString* error) const
{
    const QString found = find(program);
    if (found.isEmpty()) {
        *error = QStringLiteral("%1 is not installed.").arg(program);
        return false;
    }
    QProcess p;
    p.setProcessEnvironment(process_);
    p.start(found, args);
    // Each wait has its own limit. A program past it is killed and then given a second to end
    // before `p` is destroyed.
    if (!p.waitForStarted(kProgramTimeoutMs) || !p.waitForFinished(kProgramTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        *error = QStringLiteral("%1 did not finish.").arg(program);
        return false;
    }
    // An exit code means something only after a normal exit, so a crash is tested for first.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        *error = QStringLiteral("%1 failed%2").arg(program, said.isEmpty() ? QStringLiteral(".") : ": " + said);
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

} // namespace mf
