#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mf {

// Runs the session's own programs (gsettings, xfconf-query, kwriteconfig,
// pcmanfm-qt, systemctl --user, ...) as the session's PATH finds them, with
// the session's environment and the arguments as a list, never through a
// shell, so no file name can change what runs. A program that has not
// finished in 15 seconds is killed.
class ToolRunner {
public:
    explicit ToolRunner(QProcessEnvironment process);

    bool has(const QString& program) const;
    // Runs it to its end: true with its standard output in `out` (when
    // given), or false with why in `error` (not installed, did not finish,
    // or failed, with what it said on standard error).
    bool run(const QString& program, const QStringList& args, QByteArray* out, QString* error) const;

private:
    QString find(const QString& program) const;

    QProcessEnvironment process_;
};

} // namespace mf
