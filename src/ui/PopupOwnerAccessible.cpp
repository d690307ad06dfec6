/*
 * Makes a window's open menus appear as its accessible children. The factory picks windows marked
 * with a property, and the class adds the menus after the children Qt already reports. The menu
 * list is gathered afresh on each call, so indexes shift as menus open and close.
 */
#include "PopupOwnerAccessible.h"

#include <QMenu>

namespace mf {

namespace {

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->isWindow() && widget->property("mfListsPopUps").toBool())
        return new PopupOwnerAccessible(widget);
    // Null leaves the object to the other factories and Qt's own.
    return nullptr;
}

} // namespace

PopupOwnerAccessible::PopupOwnerAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

void PopupOwnerAccessible::installFactory()
{
    // A static's initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QList<QWidget*> PopupOwnerAccessible::openPopUps() const
{
    QList<QWidget*> out;
    for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (menu->isVisible() && menu->isWindow())
            out << menu;
    return out;
}

int PopupOwnerAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + int(openPopUps().size());
}

QAccessibleInterface* PopupOwnerAccessible::child(int index) const
{
    const int own = QAccessibleWidget::childCount();
    if (index < own)
        return QAccessibleWidget::child(index);
    // With 3 children of its own, index 4 is the second open menu; indexOfChild must count in the
    // same order.
    const QList<QWidget*> popUps = openPopUps();
    if (index - own >= popUps.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(popUps.at(index - own));
}

int PopupOwnerAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const int own = QAccessibleWidget::indexOfChild(child);
    if (own >= 0 || !child)
        return own;
    const int at = int(openPopUps().indexOf(qobject_cast<QWidget*>(child->object())));
    return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
}

} // namespace mf
