#pragma once

#include <QDialog>
#include <QString>

#include <functional>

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

    // The picker's result; outlives the dialog.
    static QString ChosenDir;

    // Shows the picker over `owner` with its own caption and returns ChosenDir.
    static QString ReturnDir(QWidget* owner, Desktop& desktop);

    // Shows the picker modally and waits until it closes.
    void showModal();

    // Tests drive the picker through this: when set, it runs inside the modal
    // loop of every showing and is expected to close the dialog; a dialog left
    // open afterwards is closed as by the window's close control.
    static std::function<void(frmBrowse&)> testDriver;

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
