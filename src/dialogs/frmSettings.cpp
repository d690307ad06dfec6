#include "frmSettings.h"

#include "core/SettingsStore.h"
#include "core/Twips.h"
#include "ui/CenterOverOwner.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"
#include "ui/TextFit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace mf {

namespace {

const QString kNotANumber = QStringLiteral("Please Enter A Valid Whole Number");
const QString kWarning = QStringLiteral("Warning:");

template <typename W> W* place(W* widget, const char* name, double left, double top, double width, double height)
{
    if (name)
        widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsToPixels(left, top, width, height));
    return widget;
}

} // namespace

frmSettings::frmSettings(QWidget* owner, Messages& messages, Desktop& desktop, SettingsStore& settings)
    : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      messages_(messages), desktop_(desktop), settings_(settings)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    setFixedSize(twipsToPixels(3300, 3060));
    // The controls' boxes are sized for the desktop's UI font at 8 points.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);

    fraDelete = place(new QGroupBox(QStringLiteral("Delete Method:"), this), "fraDelete", 45, 0, 3210, 1050);
    optRecycle =
        place(new QRadioButton(QStringLiteral("Send To Recycling Bin"), fraDelete), "optRecycle", 270, 315, 1950, 240);
    optDelete = place(new QRadioButton(QStringLiteral("Normal Delete"), fraDelete), "optDelete", 270, 675, 1905, 195);

    fraThumbnails = place(new QGroupBox(QStringLiteral("Thumbnails:"), this), "fraThumbnails", 45, 1125, 3210, 1455);
    chkAlwaysLoad = place(new QCheckBox(QStringLiteral("Always Load Thumbnails"), fraThumbnails), "chkAlwaysLoad", 270,
                          315, 2175, 240);
    lblHeight = place(new QLabel(QStringLiteral("Height:"), fraThumbnails), "lblHeight", 225, 720, 555, 240);
    txtHeight = place(new QLineEdit(fraThumbnails), "txtHeight", 810, 675, 510, 285);
    lblWidth = place(new QLabel(QStringLiteral("Width:"), fraThumbnails), "lblWidth", 225, 1035, 510, 240);
    txtWidth = place(new QLineEdit(fraThumbnails), "txtWidth", 810, 990, 510, 285);
    // The desktop's font is wider than the one these boxes were drawn for:
    // the option and check boxes reach to the group's inner edge and get the
    // height their circle or box needs, and the captions draw a little
    // smaller if they still do not fit.
    for (QAbstractButton* box : {static_cast<QAbstractButton*>(optRecycle), static_cast<QAbstractButton*>(optDelete),
                                 static_cast<QAbstractButton*>(chkAlwaysLoad)}) {
        box->resize(qMax(box->width(), twipsToPixels(3210 - 270 - 90)), box->height());
        TextFit::fitBox(box);
    }
    lblHeight->setBuddy(txtHeight);
    lblWidth->setBuddy(txtWidth);
    // The size labels keep the dialog's font and their boxes move right
    // to leave them the room they need.
    TextFit::labelsBeside({lblHeight, lblWidth}, lblHeight->x(), 5, false);
    txtHeight->setAccessibleName(QStringLiteral("Height"));
    txtWidth->setAccessibleName(QStringLiteral("Width"));

    cmdOK = place(new QPushButton(QStringLiteral("OK"), this), "cmdOK", 270, 2655, 1230, 375);
    cmdCancel = place(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", 1755, 2655, 1230, 375);
    // Neither button answers Enter or Esc.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    connect(txtHeight, &QLineEdit::textChanged, this, [this] { numberTest(txtHeight); });
    connect(txtWidth, &QLineEdit::textChanged, this, [this] { numberTest(txtWidth); });
    connect(cmdOK, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
}

void frmSettings::Form_Load()
{
    if (QWidget* owner = parentWidget())
        CenterOverOwner(*this, *owner->window(), desktop_);
    if (settings_.deleteMethod() == DeleteMethod::Recycle)
        optRecycle->setChecked(true);
    else
        optDelete->setChecked(true);
    if (settings_.alwaysLoad())
        chkAlwaysLoad->setChecked(true);
    setBoxText(txtHeight, settings_.thumbHeightText());
    setBoxText(txtWidth, settings_.thumbWidthText());
}

// Every assignment runs the number test once, also when the text does not
// change (an empty stored size is reported as well).
void frmSettings::setBoxText(QLineEdit* box, const QString& text)
{
    {
        const QSignalBlocker block(box);
        box->setText(text);
    }
    numberTest(box);
}

void frmSettings::numberTest(QLineEdit* box)
{
    if (!toNumber(box->text()))
        messages_.show(this, kNotANumber, kWarning, MsgIcon::Exclamation);
}

std::optional<double> frmSettings::wholeNumber(const QString& text)
{
    const auto number = toNumber(text);
    if (!number)
        return std::nullopt;
    // + 0.0 turns a negative zero into zero.
    return std::floor(*number) + 0.0;
}

void frmSettings::cmdOK_Click()
{
    const auto height = wholeNumber(txtHeight->text());
    const auto width = wholeNumber(txtWidth->text());
    if (!height || !width) {
        // Nothing is stored while a size is not a number; the dialog stays open.
        messages_.show(this, kNotANumber, kWarning, MsgIcon::Exclamation);
        (height ? txtWidth : txtHeight)->setFocus();
        return;
    }
    settings_.setDeleteMethod(optRecycle->isChecked() ? DeleteMethod::Recycle : DeleteMethod::Delete);
    settings_.setAlwaysLoad(chkAlwaysLoad->isChecked());
    settings_.setThumbHeight(*height);
    settings_.setThumbWidth(*width);
    accept();
}

void showSettings(QWidget* owner, Messages& messages, Desktop& desktop, SettingsStore& settings)
{
    frmSettings dialog(owner, messages, desktop, settings);
    dialog.exec();
}

} // namespace mf
