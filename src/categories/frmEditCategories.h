#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace mf {

class WindowServices;
class CategoryHost;

// The category list editor: the categories by name with Add, Edit and Delete.
// Add, Edit and Delete change the hub's categories at once; OK makes the main
// window's category list show them, Cancel leaves that list as it was.
class frmEditCategories : public QDialog {
    Q_OBJECT
public:
    // Builds the editor over the main window and runs its load step (centring,
    // then LoadCats).
    frmEditCategories(WindowServices& services, CategoryHost& host);

    WindowServices& services() { return services_; }
    CategoryHost& host() { return host_; }

    // Fills the list box with the names of the categories the main list shows.
    void LoadCats();

    QListWidget* lstCategories = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdOK_Click();

private:
    // The selected row, -1 when none.
    int selectedRow() const;

    WindowServices& services_;
    CategoryHost& host_;
};

} // namespace mf
