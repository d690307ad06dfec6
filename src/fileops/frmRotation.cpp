/*
 * Offers the choices for a rotating background and turns them into program arguments. The
 * constructor fills the boxes, storing each folder and fit as item data and leaving out what the
 * desktop can't do; arguments() later reads that data back rather than the labels shown.
 */
#include "frmRotation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace mf {

frmRotation::frmRotation(const CategoryArray& categories, int current, const DesktopProfile& desktop, int screens,
                         BackgroundFit remembered, QWidget* parent)
    : QDialog(parent), category_(new QComboBox(this)), minutes_(new QSpinBox(this)),
      shuffle_(new QCheckBox(QStringLiteral("S&huffled (every picture once before any repeats)"), this)),
      perScreen_(new QCheckBox(QStringLiteral("A picture of its own on every &screen"), this)),
      fit_(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmRotation"));
    setWindowTitle(QStringLiteral("Use As Rotating Background"));
    for (const Category& c : categories)
        category_->addItem(c.Name, c.Directory);
    // An empty list would make the upper bound -1, below the lower one, which std::clamp does not
    // allow; the inner max keeps it at 0. A current of -1 becomes 0.
    category_->setCurrentIndex(std::clamp(current, 0, std::max(0, int(categories.size()) - 1)));
    minutes_->setRange(5, 24 * 60);
    minutes_->setValue(30);
    minutes_->setSuffix(QStringLiteral(" minutes"));
    const bool known = desktop.kind != DesktopKind::Unknown;
    for (BackgroundFit fit : allFits()) {
        // An unknown desktop skips the fitValue test, so it lists every fit but Span, in a box
        // that is disabled below.
        if ((known && !desktop.fitValue(fit)) || fit == BackgroundFit::Span)
            continue;
        fit_->addItem(fitLabel(fit), int(fit));
    }
    // findData gives -1 when the remembered fit was left out, Span for one; the first entry is
    // then chosen.
    fit_->setCurrentIndex(std::max(0, fit_->findData(int(remembered))));
    fit_->setEnabled(known);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Category:"), category_);
    form->addRow(QStringLiteral("&Every:"), minutes_);
    form->addRow(QStringLiteral("&Fit:"), fit_);
    form->addRow(shuffle_);
    if (screens > 1 && known && desktop.kind != DesktopKind::Lxqt)
        form->addRow(perScreen_);
    else
        perScreen_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Start"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!categories.isEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QStringList frmRotation::arguments() const
{
    QStringList args{QStringLiteral("--rotate"), category_->currentData().toString(), QStringLiteral("--every"),
                     QString::number(minutes_->value())};
    if (shuffle_->isChecked())
        args << QStringLiteral("--shuffle");
    // isHidden() is true only after an explicit hide, so this also works when the dialog itself is
    // not on screen, where isVisible() would be false.
    if (!perScreen_->isHidden() && perScreen_->isChecked())
        args << QStringLiteral("--per-screen");
    args << QStringLiteral("--fit") << fitWord(BackgroundFit(fit_->currentData().toInt()));
    return args;
}

} // namespace mf
