/*
 * Shows the program's messages and prompts as modal Qt dialogs and turns Qt's results into the
 * program's own answers. Each call blocks until the user has answered, except beep.
 */
#include "ui/Messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace mf {

MsgAnswer QtMessages::show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                           MsgButtons buttons, MsgAnswer defaultAnswer)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Only No moves the default; the interface's own default of Ok ends up on Yes.
        box.setDefaultButton(defaultAnswer == MsgAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        // Escape or closing the box counts as No, so leaving it never agrees to the question.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    switch (result) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return MsgAnswer::Ok;
    }
}

bool QtMessages::askText(QWidget* parent, const QString& caption, const QString& prompt, QString& text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, text, &ok);
    // text is both the starting value and the result, and stays untouched when the user cancels.
    if (ok)
        text = answer;
    return ok;
}

void QtMessages::beep()
{
    QApplication::beep();
}

} // namespace mf
