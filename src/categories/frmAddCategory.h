#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mf {

class frmEditCategories;

// The small dialog that takes one category's name and folder, for a new
// category (AddCat) or for the one selected in the editor (EditCat).
class frmAddCategory : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog over the editor and centres it there.
    explicit frmAddCategory(frmEditCategories& editor);

    // Shows the dialog with both boxes empty; on OK appends the category to the
    // categories and the editor's list.
    void AddCat();
    // Shows the dialog with category `idx`; on OK replaces it and its row.
    void EditCat(int idx);

    // What the dialog accepted with OK.
    QString CatName;
    QString CatDir;

    QLabel* lblName = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdClear = nullptr;
    QLabel* lblDir = nullptr;
    QLineEdit* txtDir = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();
    void cmdClear_Click();
    void cmdBrowse_Click();

private:
    frmEditCategories& editor_;
    // The exact name and folder the boxes show as text; a box left as it shows
    // them keeps their bytes.
    QString nameShown_;
    QString dirShown_;
};

} // namespace mf
