/*
 * Builds a modal About dialog from coordinates in twips and opens its links through the desktop
 * object it was given. The link labels share one event filter, which turns a left click or a key
 * press into the link belonging to that label. A left press that reaches the dialog itself closes
 * it, which is why the labels stop mouse events from propagating. Each label gets its geometry and
 * font before it is fitted, since fitting starts from both.
 */
#include "ui/frmAbout.h"

#include "core/Twips.h"
#include "ui/CenterOverOwner.h"
#include "ui/Desktop.h"
#include "ui/OpenDocument.h"
#include "ui/TextFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace mf {

namespace {

const QString kRightsNotice = QStringLiteral("Copyright \u00A9 Hallowick Software. All rights reserved.");

QRect px(const QRect& twips)
{
    return twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height());
}

QFont uiFont(double points, bool bold)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

frmAbout::frmAbout(QWidget* owner, Desktop& desktop)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      desktop_(desktop)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About The Marrowfen Browser"));
    setModal(true);
    // showAbout() keeps the dialog on the stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(twipsToPixels(6585, 3510));
    // The controls' boxes are sized for the desktop's UI font at 8 points.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    // Set before the labels exist, because fitLabel() measures the links with the font they have
    // inherited by then.
    setFont(dialogFont);

    Label1 = addLabel("Label1", QStringLiteral("The Marrowfen Browser - Ver: 2.0.0"), {585, 45, 5415, 330});
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(uiFont(12, true));
    TextFit::fitLabel(Label1);

    lblBrowser = addLink("lblBrowser", QStringLiteral("CLICK HERE for the latest version of this browser"),
                         {120, 480, 3615, 240});
    // The box would end at 3960 + 3885 = 7845 twips in a window 6585 wide, so it is narrowed
    // before its text is fitted.
    lblArt = addLink("lblArt", QStringLiteral("CLICK HERE for more great artwork"), {3960, 480, 3885, 240});
    // The second link runs past the window's right edge; it is fitted to what shows.
    lblArt->resize(qMin(lblArt->width(), width() - lblArt->x() - 2), lblArt->height());
    TextFit::fitLabel(lblBrowser);
    TextFit::fitLabel(lblArt);

    Label4 = addLabel("Label4", QStringLiteral("Browser, Graphics Files/Categories and Original Idea:"),
                      {765, 1050, 4650, 570});
    Label4->setFont(uiFont(9.75, true));
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setWordWrap(true);

    Label6 = addLink("Label6", kAuthorName, {2280, 1320, 2250, 360});
    QFont nameFont = uiFont(13.5, false);
    // This font replaces the one addLink() set, so the underline has to be asked for again.
    nameFont.setUnderline(true);
    Label6->setFont(nameFont);
    // Replaces the label's whole style sheet, including the blue from addLink().
    Label6->setStyleSheet(QStringLiteral("color: red;"));
    TextFit::fitLabel(Label6);

    Command2 = new QPushButton(QStringLiteral("Technical Support"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(px({3240, 2040, 1815, 495}));
    // As an auto-default button it could be pressed by Enter while the focus is elsewhere in the
    // dialog.
    Command2->setAutoDefault(false);
    connect(Command2, &QPushButton::clicked, this, [this] { openLink(desktop_, Link::Support); });

    Label7 = addLabel("Label7", kRightsNotice, {120, 2880, 6315, 495});
    Label7->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label7->setWordWrap(true);

    // Load: centre over the owner.
    if (owner)
        CenterOverOwner(*this, *owner->window(), desktop_);
}

QLabel* frmAbout::addLabel(const char* name, const QString& text, const QRect& twips)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(px(twips));
    // A click on a label is the label's own, not the window's background.
    label->setAttribute(Qt::WA_NoMousePropagation);
    return label;
}

QLabel* frmAbout::addLink(const char* name, const QString& text, const QRect& twips)
{
    QLabel* label = addLabel(name, text, twips);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #0000ee;"));
    label->setCursor(Qt::PointingHandCursor);
    // The filter's key branch depends on this: a label gets key presses only while it has the
    // focus. Tab gives it the focus, a click does not.
    label->setFocusPolicy(Qt::TabFocus);
    label->setAccessibleDescription(QStringLiteral("Link"));
    label->installEventFilter(this);
    return label;
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Links act on release, while the dialog's background acts on press.
    const bool click =
        event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool key = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return);
    if (click || key) {
        if (watched == lblBrowser)
            openLink(desktop_, Link::Updates);
        else if (watched == lblArt)
            openLink(desktop_, Link::NewCategories);
        else if (watched == Label6)
            openLink(desktop_, Link::AuthorMail);
        else
            return QDialog::eventFilter(watched, event);
        // The event stops here, so a Return that opened a link is not also handled by the dialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void showAbout(QWidget* owner, Desktop& desktop)
{
    // The dialog is a child of owner yet lives on the stack, so owner must not be destroyed before
    // exec() returns.
    frmAbout about(owner, desktop);
    about.exec();
}

} // namespace mf
