/*
 * Turns menu choices into runs of the program's own command line and reports how they end. The
 * commands meet in runProgram(), which allows one process at a time and returns while it is still
 * working. The busy cursor and running_ are set together there and undone together by whichever
 * handler ends the run, before finished() is emitted.
 */
#include "RotationCommands.h"

#include "backgrounds/RotationState.h"
#include "core/SettingsStore.h"
#include "frmRotation.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>

namespace mf {

namespace {
const QString kCaption = QStringLiteral("Rotating Background");
}

RotationCommands::RotationCommands(QString program, Messages& messages, Desktop& desktop, SettingsStore& settings,
                                   QObject* parent)
    : QObject(parent), program_(std::move(program)), messages_(messages), desktop_(desktop), settings_(settings)
{
}

void RotationCommands::useAsRotating(const CategoryArray& categories, int current, QWidget* parent)
{
    if (categories.isEmpty()) {
        messages_.show(parent,
                       QStringLiteral("There are no categories to rotate: add one with Tools > Add/Edit "
                                      "Categories."),
                       kCaption, MsgIcon::Information);
        return;
    }
    frmRotation dialog(categories, current, DesktopProfile::forCurrentDesktop(desktop_.desktopName()),
                       int(desktop_.screens().size()),
                       fitFromWord(settings_.backgroundFit()).value_or(BackgroundFit::Fill), messages_, parent);
    const bool accepted = answer ? answer(dialog) : dialog.exec() == QDialog::Accepted;
    if (accepted)
        runProgram(dialog.arguments(), parent);
}

bool RotationCommands::rotationSetUp() const
{
    // Parsed, not just tested for being empty, so text that does not read as a rotation counts as
    // none.
    return RotationState::fromText(settings_.rotation()).has_value();
}

void RotationCommands::runProgram(const QStringList& args, QWidget* parent)
{
    if (running_) {
        messages_.show(parent, QStringLiteral("The last background command has not finished yet."), kCaption,
                       MsgIcon::Information);
        return;
    }
    running_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto* process = new QProcess(this);
    // The window may be destroyed while the process runs; the QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> owner(parent);
    connect(process, &QProcess::finished, this, [this, process, owner](int code, QProcess::ExitStatus status) {
        QApplication::restoreOverrideCursor();
        running_ = false;
        process->deleteLater();
        // A crashed process has no meaningful exit code, so it counts as 1.
        const int result = status == QProcess::NormalExit ? code : 1;
        if (result != 0) {
            QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            // The prefix suits a terminal, not a message box: "marrowfen-browser: the settings
            // file..." is shown as "The settings file...".
            said.remove(QStringLiteral("marrowfen-browser: "));
            if (!said.isEmpty())
                said[0] = said[0].toUpper();
            messages_.show(owner, said.isEmpty() ? QStringLiteral("The background command failed.") : said, kCaption,
                           MsgIcon::Exclamation);
        }
        emit finished(result);
    });
    // A process that fails to start never emits finished(), so the clean-up is done here. After a
    // crash finished() does follow, and cleaning up here as well would restore the cursor twice.
    connect(process, &QProcess::errorOccurred, this, [this, process, owner](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        QApplication::restoreOverrideCursor();
        running_ = false;
        process->deleteLater();
        messages_.show(owner, QStringLiteral("%1 could not be started.").arg(program_), kCaption, MsgIcon::Critical);
        emit finished(1);
    });
    // Started only after both handlers are connected, so neither signal can be missed.
    process->start(program_, args);
}

} // namespace mf
