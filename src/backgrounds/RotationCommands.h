#pragma once

#include "core/Category.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mf {

class Desktop;
class Messages;
class SettingsStore;
class frmRotation;

// The menus' rotation commands: Use As Rotating Background... (the dialog),
// Next Background, Previous Background, Stop Rotating. Each runs the
// program's own command line (--rotate, --next-background, ...) as a
// separate process, so the timer, the menus and keyboard shortcuts do the
// same; the window stays responsive meanwhile, and a failure's one line is
// shown in a message.
class RotationCommands : public QObject {
    Q_OBJECT
public:
    RotationCommands(QString program, Messages& messages, Desktop& desktop, SettingsStore& settings,
                     QObject* parent = nullptr);

    void useAsRotating(const CategoryArray& categories, int current, QWidget* parent);
    void next(QWidget* parent) { runProgram({QStringLiteral("--next-background")}, parent); }
    void previous(QWidget* parent) { runProgram({QStringLiteral("--previous-background")}, parent); }
    void stop(QWidget* parent) { runProgram({QStringLiteral("--stop-rotating")}, parent); }

    // A rotating background is set up (Next, Previous and Stop have one to act on).
    bool rotationSetUp() const;

    // Stand-ins for tests: the user answering the dialog; true for Start.
    std::function<bool(frmRotation&)> answer;
    bool running() const { return running_; }

signals:
    // A command has ended (0: it did what it said).
    void finished(int status);

private:
    void runProgram(const QStringList& args, QWidget* parent);

    QString program_;
    Messages& messages_;
    Desktop& desktop_;
    SettingsStore& settings_;
    bool running_ = false;
};

} // namespace mf
