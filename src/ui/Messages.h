#pragma once

#include <QString>

class QWidget;

namespace mf {

enum class MsgIcon { None, Exclamation, Critical, Question, Information };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Every message box, text prompt and the beep go through this interface, so
// tests can answer them from a script and see what was shown.
class Messages {
public:
    virtual ~Messages() = default;

    virtual MsgAnswer show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                           MsgButtons buttons = MsgButtons::Ok, MsgAnswer defaultAnswer = MsgAnswer::Ok) = 0;

    // Asks for one line of text; false when the user cancelled.
    virtual bool askText(QWidget* parent, const QString& caption, const QString& prompt, QString& text) = 0;

    virtual void beep() = 0;

    // Shorthands for the two common shapes.
    void warn(QWidget* parent, const QString& text, const QString& caption)
    {
        show(parent, text, caption, MsgIcon::Exclamation);
    }
    bool askYesNo(QWidget* parent, const QString& text, const QString& caption,
                  MsgAnswer defaultAnswer = MsgAnswer::Yes)
    {
        return show(parent, text, caption, MsgIcon::Exclamation, MsgButtons::YesNo, defaultAnswer) == MsgAnswer::Yes;
    }
};

// The real dialogs: QMessageBox, QInputDialog and QApplication::beep.
class QtMessages : public Messages {
public:
    MsgAnswer show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons,
                   MsgAnswer defaultAnswer) override;
    bool askText(QWidget* parent, const QString& caption, const QString& prompt, QString& text) override;
    void beep() override;
};

} // namespace mf
