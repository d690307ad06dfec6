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
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !bar_->isVisible())
        return false;
    const QList<QAction*> menus = bar_->actions();
    QStringList captions;
    int open = -1;
    for (int i = 0; i < menus.size(); ++i) {
        captions << menus.at(i)->text();
        if (menus.at(i)->menu() && menus.at(i)->menu() == widget)
            open = i;
    }
    // Alt pressed anew in an open menu closes it before its letter comes:
    // the letter then moves on from that menu, until Alt is let go.
    if (key->key() == Qt::Key_Alt) {
        if (type == QEvent::KeyPress && open >= 0)
            closedByAlt_ = open;
        else if (type == QEvent::KeyRelease)
            closedByAlt_ = -1;
        return false;
    }
    if (type == QEvent::KeyRelease || key->modifiers() != Qt::AltModifier || key->text().size() != 1)
        return false;
    // Keys for the bar's window, or for one of its menus while it is open.
    if (open < 0 && widget->window() != bar_->window())
        return false;
    if (open < 0 && !QApplication::activePopupWidget())
        open = closedByAlt_;
    const int target = next(captions, key->text().at(0), open);
    if (target < 0)
        return false;
    // Taken as a key press rather than a shortcut, which is then handled here.
    event->accept();
    if (type == QEvent::KeyPress)
        bar_->setActiveAction(menus.at(target));
    return true;
}

} // namespace mf
