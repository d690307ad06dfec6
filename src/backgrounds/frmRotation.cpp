/*
 * Asks for a category, an interval, a fit and the order of a rotating background, and hands the
 * answers back as command line arguments. The constructor fills the boxes, accept() keeps the
 * dialog open until the minutes are in range, and arguments() reads the boxes afterwards. The
 * hint, the refusal and the check all take their limits from RotationState, so they change
 * together.
 */
#include "frmRotation.h"

#include "backgrounds/RotationState.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace mf {

frmRotation::frmRotation(const CategoryArray& categories, int current, const DesktopProfile& desktop, int screens,
                         BackgroundFit remembered, Messages& messages, QWidget* parent)
    : QDialog(parent), messages_(messages), category_(new QComboBox(this)), minutes_(new QSpinBox(this)),
      minutesRange_(new QLabel(rangeText(), this)),
      shuffle_(new QCheckBox(QStringLiteral("S&huffled (every picture once before any repeats)"), this)),
      perScreen_(new QCheckBox(QStringLiteral("A picture of its own on every &screen"), this)),
      fit_(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmRotation"));
    setWindowTitle(QStringLiteral("Use As Rotating Background"));
    for (const Category& c : categories)
        category_->addItem(c.Name, c.Directory);
    // Keeps the row inside the list: with three categories, -1 becomes 0 and 7 becomes 2. The
    // inner max holds the upper bound at 0 for an empty list, since clamp needs its bounds in
    // order.
    category_->setCurrentIndex(std::clamp(current, 0, std::max(0, int(categories.size()) - 1)));
    // The box takes any number typed, so none is silently replaced by another
    // (a spin box sets a number outside its range back); Start checks it.
    minutes_->setRange(0, 99999);
    minutes_->setValue(30);
    minutes_->setSuffix(QStringLiteral(" minutes"));
    minutes_->setAccessibleDescription(rangeText());
    minutesRange_->setObjectName(QStringLiteral("lblMinutesRange"));
    minutesRange_->setEnabled(false);
    const bool known = desktop.kind != DesktopKind::Unknown;
    for (BackgroundFit fit : allFits()) {
        if ((known && !desktop.fitValue(fit)) || fit == BackgroundFit::Span)
            continue;
        fit_->addItem(fitLabel(fit), int(fit));
    }
    // Span is not in the box, so a remembered Span is not found and the first row is taken.
    fit_->setCurrentIndex(std::max(0, fit_->findData(int(remembered))));
    fit_->setEnabled(known);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Category:"), category_);
    form->addRow(QStringLiteral("&Every:"), minutes_);
    form->addRow(QString(), minutesRange_);
    form->addRow(QStringLiteral("&Fit:"), fit_);
    form->addRow(shuffle_);
    if (screens > 1 && known && desktop.kind != DesktopKind::Lxqt)
        form->addRow(perScreen_);
    else
        perScreen_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Start"));
    // Without a category there is no folder to pass after --rotate.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!categories.isEmpty());
    // accept is virtual, so this connection reaches the override below and its check of the
    // minutes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QString frmRotation::rangeText()
{
    return QStringLiteral("From %1 to %2 minutes (a day)")
        .arg(RotationState::kMinMinutes)
        .arg(RotationState::kMaxMinutes);
}

QString frmRotation::refusalText()
{
    return QStringLiteral("Please enter a number of minutes from %1 to %2 (a day).")
        .arg(RotationState::kMinMinutes)
        .arg(RotationState::kMaxMinutes);
}

// Returning without calling the base leaves the dialog open with the typed number selected, so the
// next digits replace it.
void frmRotation::accept()
{
    const int minutes = minutes_->value();
    if (minutes < RotationState::kMinMinutes || minutes > RotationState::kMaxMinutes) {
        messages_.show(this, refusalText(), windowTitle(), MsgIcon::Exclamation);
        minutes_->setFocus();
        minutes_->selectAll();
        return;
    }
    QDialog::accept();
}

// Each value is an item of its own, so a folder with spaces needs no quoting. The minutes come
// from value(), which leaves out the suffix: 30, not "30 minutes".
QStringList frmRotation::arguments() const
{
    QStringList args{QStringLiteral("--rotate"), category_->currentData().toString(), QStringLiteral("--every"),
                     QString::number(minutes_->value())};
    if (shuffle_->isChecked())
        args << QStringLiteral("--shuffle");
    if (!perScreen_->isHidden() && perScreen_->isChecked())
        args << QStringLiteral("--per-screen");
    args << QStringLiteral("--fit") << fitWord(BackgroundFit(fit_->currentData().toInt()));
    return args;
}

} // namespace mf
