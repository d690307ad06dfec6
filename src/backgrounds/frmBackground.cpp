/*
 * Lets the user choose how a picture becomes the desktop background and turns the state of the
 * boxes into a BackgroundRequest. The constructor fills the boxes from the desktop's profile and
 * hides those the desktop has no use for. A change of fit or screen ends in fitChanged, which
 * reads the choice back through request() and brings the preview and the warning in line with it.
 * The remembered screens arrive after construction, through setRememberedScreens, and are looked
 * up only when the screen box changes.
 */
#include "frmBackground.h"

#include "BackgroundPreview.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace mf {

// Every box is created whether or not its row is shown, so request() can read them all without a
// null check.
frmBackground::frmBackground(const QImage& picture, const QSize& naturalSize, const QSize& screen,
                             const DesktopProfile& desktop, const QList<ScreenInfo>& screens, BackgroundFit remembered,
                             QWidget* parent)
    : QDialog(parent), natural_(naturalSize), screenSize_(screen), primary_(screen), screens_(screens),
      preview_(new BackgroundPreview(this)), fit_(new QComboBox(this)), screen_(new QComboBox(this)),
      target_(new QComboBox(this)), style_(new QComboBox(this)), workspaces_(new QComboBox(this)),
      warning_(new QLabel(this))
{
    setObjectName(QStringLiteral("frmBackground"));
    setWindowTitle(QStringLiteral("Set As Desktop Background"));
    preview_->setPicture(picture, naturalSize);
    preview_->setScreen(screen);

    const bool known = desktop.kind != DesktopKind::Unknown;
    // An unknown desktop has no fit values to test, so it lists the fits unfiltered, apart from
    // Span on fewer than two screens.
    for (BackgroundFit fit : allFits()) {
        // Span only means something across several screens.
        if ((known && !desktop.fitValue(fit)) || (fit == BackgroundFit::Span && screens.size() < 2))
            continue;
        fit_->addItem(fitLabel(fit), int(fit));
    }
    const BackgroundFit start = defaultFitFor(naturalSize, screen, remembered);
    // findData gives -1 when the starting fit was left out above, for example Span with one
    // screen; the box then starts at its first row instead of at none.
    fit_->setCurrentIndex(std::max(0, fit_->findData(int(start))));
    // A desktop reached only through its portal takes no fit.
    fit_->setEnabled(known);

    screen_->addItem(QStringLiteral("All screens"), QString());
    // XFCE and Plasma keep a picture per screen; GNOME, MATE and Cinnamon
    // get one composed image; pcmanfm-qt and the portal take one for all.
    perScreen_ = screens.size() > 1 && known && desktop.kind != DesktopKind::Lxqt;
    // The row's data is the bare screen name, because request(), the preview and the remembered
    // choices match on it; the model appears only in the label. The empty name in the row above
    // stands for all screens.
    for (const ScreenInfo& s : screens)
        screen_->addItem(s.model.isEmpty() ? s.name : QStringLiteral("%1 (%2)").arg(s.name, s.model), s.name);

    target_->addItem(QStringLiteral("Desktop"), int(BackgroundTarget::Desktop));
    if (desktop.hasLockScreen() || !known) {
        target_->addItem(QStringLiteral("Lock screen"), int(BackgroundTarget::LockScreen));
        target_->addItem(QStringLiteral("Both"), int(BackgroundTarget::Both));
    }

    // GNOME keeps a picture for its dark style too; XFCE one per workspace.
    style_->addItem(QStringLiteral("Both"), int(BackgroundStyle::Both));
    style_->addItem(QStringLiteral("Light"), int(BackgroundStyle::Light));
    style_->addItem(QStringLiteral("Dark"), int(BackgroundStyle::Dark));
    workspaces_->addItem(QStringLiteral("all workspaces"), true);
    workspaces_->addItem(QStringLiteral("this workspace"), false);

    warning_->setWordWrap(true);
    warning_->setObjectName(QStringLiteral("lblWarning"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Fit:"), fit_);
    // A box left out of the form is still a child of the dialog, so it must be hidden or it would
    // be drawn outside the layout. For the style and the workspaces, request() also reads the
    // hidden state.
    if (perScreen_)
        form->addRow(QStringLiteral("&Screen:"), screen_);
    else
        screen_->hide();
    if (target_->count() > 1)
        form->addRow(QStringLiteral("Show &on:"), target_);
    else
        target_->hide();
    if (desktop.hasDarkStyle())
        form->addRow(QStringLiteral("St&yle:"), style_);
    else
        style_->hide();
    if (desktop.hasWorkspaces())
        form->addRow(QStringLiteral("&Workspaces:"), workspaces_);
    else
        workspaces_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Set"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addWidget(warning_);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected only after the boxes are filled, so that filling them does not run the handlers
    // while later boxes are still empty. The call below then sets up the preview and the warning
    // once for the starting choice.
    connect(fit_, &QComboBox::currentIndexChanged, this, &frmBackground::fitChanged);
    connect(screen_, &QComboBox::currentIndexChanged, this, &frmBackground::screenChanged);
    fitChanged();
}

void frmBackground::screenChanged()
{
    // A screen set before starts at its own fit (a small picture still at
    // Centre); otherwise the fit stays as chosen.
    const QString name = screen_->currentData().toString();
    const std::optional<ScreenChoices::Choice> own = name.isEmpty() ? std::nullopt : rememberedScreens_.of(name);
    if (own) {
        // The primary screen's size stands in when no listed screen has this name.
        QSize size = primary_;
        for (const ScreenInfo& s : std::as_const(screens_))
            if (s.name == name)
                size = s.geometry.size();
        const int index = fit_->findData(int(defaultFitFor(natural_, size, own->fit)));
        // A remembered fit that this desktop does not offer is not in the box, and the current one
        // stays.
        if (index >= 0) {
            // Without the blocker the new index would run fitChanged here and again at the end.
            // The call at the end is needed even when the fit is unchanged, since the screen's
            // shape may differ.
            const QSignalBlocker quiet(fit_);
            fit_->setCurrentIndex(index);
        }
    }
    fitChanged();
}

void frmBackground::fitChanged()
{
    const BackgroundRequest r = request();
    const BackgroundFit fit = r.fit;
    // The preview has the shape of what the picture covers: the chosen
    // screen, all screens together for Span, else the primary screen.
    screenSize_ = primary_;
    // Starts as a null rectangle, which united() ignores. Two 1920 x 1080 screens side by side add
    // up to 3840 x 1080, the shape a spanned picture covers.
    QRect all;
    for (const ScreenInfo& s : std::as_const(screens_)) {
        all = all.united(s.geometry);
        if (!r.screen.isEmpty() && s.name == r.screen)
            screenSize_ = s.geometry.size();
    }
    if (r.screen.isEmpty() && fit == BackgroundFit::Span && !all.isEmpty())
        screenSize_ = all.size();
    preview_->setScreen(screenSize_);
    preview_->setFit(fit);
    // Centre and Tile draw the picture at its own size, so they never call for the warning.
    const bool blownUp = fit != BackgroundFit::Centre && fit != BackgroundFit::Tile;
    if (blownUp && isSmallPicture(natural_, screenSize_)) {
        // The larger ratio is the one that covers the screen both ways: 640 x 480 on 1920 x 1080
        // gives 3.0 across and 2.25 down, so 3.0. The text shows one decimal below ten and none
        // from there on, so 12.8 reads as 13.
        const double factor =
            std::max(double(screenSize_.width()) / natural_.width(), double(screenSize_.height()) / natural_.height());
        warning_->setText(QStringLiteral("The picture is %1 x %2 pixels and the screen %3 x %4: %5 blows it up %6 "
                                         "times, and it will look coarse. Centre or Tile keep its size.")
                              .arg(natural_.width())
                              .arg(natural_.height())
                              .arg(screenSize_.width())
                              .arg(screenSize_.height())
                              .arg(fitLabel(fit))
                              .arg(QString::number(factor, 'f', factor < 10 ? 1 : 0)));
        warning_->show();
    } else {
        warning_->clear();
        warning_->hide();
    }
}

// Answers from the boxes as they stand, at any time after they are filled; choices the desktop
// lacks come out as the widest one: all screens, both styles, all workspaces. The target needs no
// such case, because its box then holds Desktop alone.
BackgroundRequest frmBackground::request() const
{
    BackgroundRequest r;
    r.fit = BackgroundFit(fit_->currentData().toInt());
    r.screen = perScreen_ ? screen_->currentData().toString() : QString();
    r.target = BackgroundTarget(target_->currentData().toInt());
    r.style = style_->isHidden() ? BackgroundStyle::Both : BackgroundStyle(style_->currentData().toInt());
    r.allWorkspaces = workspaces_->isHidden() || workspaces_->currentData().toBool();
    return r;
}

} // namespace mf
