#pragma once

#include "core/Category.h"
#include "desktops/DesktopProfile.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace mf {

class Messages;

// Use As Rotating Background...: which category, every how many minutes (5
// to a day), in order or shuffled, one picture for all screens or one per
// screen, and the fit. Its answer is the command line that starts it. The
// minutes' range stands under their box; Start refuses a number outside it
// with a message that names it, rather than changing what was typed.
class frmRotation : public QDialog {
    Q_OBJECT
public:
    frmRotation(const CategoryArray& categories, int current, const DesktopProfile& desktop, int screens,
                BackgroundFit remembered, Messages& messages, QWidget* parent = nullptr);

    // Start: closes the dialog when the minutes are in range.
    void accept() override;

    // --rotate FOLDER --every MINUTES [--shuffle] [--per-screen] --fit FIT
    QStringList arguments() const;

    QComboBox* categoryBox() const { return category_; }
    QSpinBox* minutesBox() const { return minutes_; }
    QLabel* minutesRange() const { return minutesRange_; }
    QCheckBox* shuffleBox() const { return shuffle_; }
    QCheckBox* perScreenBox() const { return perScreen_; }
    QComboBox* fitBox() const { return fit_; }

    // The words under the minutes' box, and the refusal's message.
    static QString rangeText();
    static QString refusalText();

private:
    Messages& messages_;
    QComboBox* category_;
    QSpinBox* minutes_;
    QLabel* minutesRange_;
    QCheckBox* shuffle_;
    QCheckBox* perScreen_;
    QComboBox* fit_;
};

} // namespace mf
