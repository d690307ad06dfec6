#pragma once

#include "browser/Category.h"
#include "wallpaper/DesktopProfile.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace mf {

// Use As Rotating Background...: which category, every how many minutes (5
// to a day), in order or shuffled, one picture for all screens or one per
// screen, and the fit. Its answer is the command line that starts it.
class frmRotation : public QDialog {
    Q_OBJECT
public:
    frmRotation(const CategoryArray& categories, int current, const DesktopProfile& desktop, int screens,
                BackgroundFit remembered, QWidget* parent = nullptr);

    // --rotate FOLDER --every MINUTES [--shuffle] [--per-screen] --fit FIT
    QStringList arguments() const;

    QComboBox* categoryBox() const { return category_; }
    QSpinBox* minutesBox() const { return minutes_; }
    QCheckBox* shuffleBox() const { return shuffle_; }
    QCheckBox* perScreenBox() const { return perScreen_; }
    QComboBox* fitBox() const { return fit_; }

private:
    QComboBox* category_;
    QSpinBox* minutes_;
    QCheckBox* shuffle_;
    QCheckBox* perScreen_;
    QComboBox* fit_;
};

} // namespace mf
