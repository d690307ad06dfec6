#include "MenuBarMnemonics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace mf {

MenuBarMnemonics::MenuBarMnemonics(QMenuBar* bar) : QObject(bar), bar_(bar)
{
    qApp->installEventFilter(this);
}

QChar MenuBarMnemonics::keyOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return caption.at(i + 1).toUpper();
        ++i;
    }
    return {};
}

int MenuBarMnemonics::next(const QStringList& captions, QChar key, int open)
{
    const int count = int(captions.size());
    for (int step = 1; step <= count; ++step) {
        const int i = ((open < 0 ? -1 : open) + step) % count;
        if (keyOf(captions.at(i)) == key.toUpper())
            return i;
    }
    return -1;
}

bool MenuBarMnemonics::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::AltModifier || key->text().size() != 1)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !bar_->isVisible())
        return false;
    // Keys for the bar's window, or for one of its menus while it is open.
    const QList<QAction*> menus = bar_->actions();
    QStringList captions;
    int open = -1;
    for (int i = 0; i < menus.size(); ++i) {
        captions << menus.at(i)->text();
        if (menus.at(i)->menu() && menus.at(i)->menu() == widget)
            open = i;
    }
    if (open < 0 && widget->window() != bar_->window())
        return false;
    const int target = next(captions, key->text().at(0), open);
    if (target < 0)
        return false;
    // Taken as a key press rather than a shortcut, which is then handled here.
    event->accept();
    if (event->type() == QEvent::KeyPress)
        bar_->setActiveAction(menus.at(target));
    return true;
}

} // namespace mf
