#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace mf {

class Desktop;
class LTDirTree;

// The folder picker. OK keeps the tree's folder in ChosenDir; Cancel, Escape
// and the window's close control leave ChosenDir empty.
class frmBrowse : public QDialog {
    Q_OBJECT
public:
    // Owned by `owner`, centred over `mainWindow` when it loads.
    frmBrowse(QWidget* owner, QWidget* mainWindow, Desktop& desktop);
    ~frmBrowse() override;

    // The picker's result; outlives the dialog, and the next picker starts
    // there.
    static QString ChosenDir;

    LTDirTree* tree() const { return LTDirTree_; }

    LTDirTree* LTDirTree_ = nullptr; // objectName "LTDirTree"
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    void Command1_Click();
    void Command2_Click();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();

    QWidget* mainWindow_;
    Desktop& desktop_;
};

} // namespace mf
