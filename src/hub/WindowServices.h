#pragma once

#include "ui/Messages.h"

#include <QString>

class QPoint;
class QWidget;

namespace mf {

class Desktop;
class FolderPicker;
class SettingsStore;

// What the main window does for any command: the services it was built
// with, its message boxes and folder picker, and owning a command's windows.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual Messages& messages() = 0;
    virtual Desktop& desktop() = 0;
    virtual SettingsStore& settings() = 0;
    virtual FolderPicker& folderPicker() = 0;
    // Set As Desktop Background for a picture file, with its messages over `parent`.
    virtual void setAsBackground(const QString& picture, QWidget* parent) = 0;

    // A message box over the main window, and its two common shapes.
    virtual MsgAnswer showMessage(const QString& text, const QString& caption, MsgIcon icon,
                                  MsgButtons buttons = MsgButtons::Ok, MsgAnswer defaultAnswer = MsgAnswer::Ok) = 0;
    void warn(const QString& text, const QString& caption) { showMessage(text, caption, MsgIcon::Exclamation); }
    bool askYesNo(const QString& text, const QString& caption, MsgAnswer defaultAnswer = MsgAnswer::Yes)
    {
        return showMessage(text, caption, MsgIcon::Exclamation, MsgButtons::YesNo, defaultAnswer) == MsgAnswer::Yes;
    }
    // The folder picker over the main window: the folder chosen, or empty.
    virtual QString pickFolder(const QString& caption) = 0;
    // Makes a command's window or dialog one of the main window's: owned by
    // it (so it closes with it and centres over it), with its icon.
    virtual void adoptWindow(QWidget& window) = 0;
    // Pops up the main window's Help menu with its top-right corner here (global).
    virtual void popUpHelpMenu(const QPoint& topRight) = 0;
};

} // namespace mf
