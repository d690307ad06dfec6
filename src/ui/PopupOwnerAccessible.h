#pragma once

#include <QAccessibleWidget>

namespace mf {

// A window's accessible interface that also lists its open pop-up menus (the
// menus whose parent it is) among its children, after its own controls. The
// toolkit lists no pop-up among the program's windows on the accessibility
// bus, so without this a screen reader walking the program's windows never
// finds the pop-up menus.
class PopupOwnerAccessible : public QAccessibleWidget {
public:
    explicit PopupOwnerAccessible(QWidget* window);

    // Gives every widget whose "mfListsPopUps" property is true this interface.
    static void installFactory();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> openPopUps() const;
};

} // namespace mf
