#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace mf {

class Desktop;
class Messages;
class SettingsStore;

// The settings dialog: the delete method, the automatic thumbnail build and the
// thumbnail size. It reads the four settings when it is built and writes them
// on OK only.
class frmSettings : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog and runs its load step (centring over the owner, then
    // filling the controls from the settings).
    frmSettings(QWidget* owner, Messages& messages, Desktop& desktop, SettingsStore& settings);

    QGroupBox* fraDelete = nullptr;
    QRadioButton* optRecycle = nullptr;
    QRadioButton* optDelete = nullptr;
    QGroupBox* fraThumbnails = nullptr;
    QCheckBox* chkAlwaysLoad = nullptr;
    QLabel* lblHeight = nullptr;
    QLineEdit* txtHeight = nullptr;
    QLabel* lblWidth = nullptr;
    QLineEdit* txtWidth = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The stored value of a size box's text: the number rounded down to a
    // whole number; nothing when the text is not a number.
    static std::optional<double> wholeNumber(const QString& text);

public slots:
    void cmdOK_Click();

private:
    void Form_Load();
    void numberTest(QLineEdit* box);
    void setBoxText(QLineEdit* box, const QString& text);

    Messages& messages_;
    Desktop& desktop_;
    SettingsStore& settings_;
};

// Shows the settings dialog modally over its owner.
void showSettings(QWidget* owner, Messages& messages, Desktop& desktop, SettingsStore& settings);

} // namespace mf
