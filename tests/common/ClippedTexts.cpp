/*
 * Finds labels and buttons whose text does not fit the room they have and describes each finding
 * in a line of text. clippedTexts picks the widgets and hands them to checkLabel or checkButton,
 * which append to one shared list; an empty list means nothing was found. Both measure the text in
 * the widget's own font, without its mnemonic marks, against the room left inside the widget.
 * Labels may also be rendered and searched for ink at the right edge. Sizes are read as they
 * stand, so the window has to be laid out first.
 */
#include "ClippedTexts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace mf::test {

namespace {

QString shown(QString text)
{
    // A doubled ampersand stands for a real one and is parked as a control character while the
    // single mnemonic marks are removed: "A && &B" becomes "A & B". Removing first would lose
    // both.
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(u'\x01', u'&');
}

QString name(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// True when the label's rendering has text-coloured ink in the last column
// of its room: the text reached the edge and was cut there.
bool inkAtRightEdge(QLabel* label, const QRect& room)
{
    const QImage image = label->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor ink = label->palette().color(label->foregroundRole());
    // Image pixels, not widget units. right() is inclusive, so with right() at 99 and a ratio of 2
    // the last column is 100 * 2 - 1 = 199.
    const int x = int((room.right() + 1) * ratio) - 1;
    for (int y = int(room.top() * ratio); y < int((room.bottom() + 1) * ratio) && y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // The difference is summed over three channels, up to 765, so smoothed glyph edges count
        // too: with black ink a grey of 60 gives 180 and matches, 70 gives 210 and does not.
        if (qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 200)
            return true;
    }
    return false;
}

void checkLabel(QLabel* label, QStringList& out)
{
    // The width of one plain line says nothing about wrapped, multi-line or rich text.
    if (label->text().isEmpty() || label->wordWrap() || label->text().contains(QLatin1Char('\n')) ||
        label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        return;
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics fm(label->font());
    const int width = fm.horizontalAdvance(shown(label->text()));
    if (width > room.width())
        out << QStringLiteral("%1: \"%2\" is %3 px wide in %4")
                   .arg(name(label), label->text())
                   .arg(width)
                   .arg(room.width());
    // One pixel of excess is allowed: 17 in 16 passes, 18 is reported. The edge check runs only
    // when the height fits, and not for right-aligned or centred text.
    if (fm.height() > room.height() + 1)
        out << QStringLiteral("%1: \"%2\" is %3 px tall in %4")
                   .arg(name(label), label->text())
                   .arg(fm.height())
                   .arg(room.height());
    else if (!(label->alignment() & Qt::AlignRight) && !(label->alignment() & Qt::AlignHCenter) &&
             inkAtRightEdge(label, room))
        out << QStringLiteral("%1: \"%2\" is drawn up to its right edge").arg(name(label), label->text());
}

void checkButton(QAbstractButton* button, QStringList& out)
{
    if (button->text().isEmpty() || qobject_cast<QToolButton*>(button))
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle* style = button->style();
    QRect room;
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        const QRect mark = style->subElementRect(check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                                                 &option, button);
        if (!button->rect().contains(mark))
            out << QStringLiteral("%1: its %2 (%3 px tall) is cut by its %4 px height")
                       .arg(name(button), check ? QStringLiteral("box") : QStringLiteral("circle"))
                       .arg(mark.bottom() + 1)
                       .arg(button->height());
        // The style may place the contents beyond the button, so they are cut to what can be seen.
        room =
            style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button)
                .intersected(button->rect());
    } else if (qobject_cast<QPushButton*>(button)) {
        room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else {
        return;
    }
    const QFontMetrics fm(button->font());
    const int width = fm.horizontalAdvance(shown(button->text()));
    if (width > room.width())
        out << QStringLiteral("%1: \"%2\" is %3 px wide in %4")
                   .arg(name(button), button->text())
                   .arg(width)
                   .arg(room.width());
    if (fm.height() > room.height() + 1)
        out << QStringLiteral("%1: \"%2\" is %3 px tall in %4")
                   .arg(name(button), button->text())
                   .arg(fm.height())
                   .arg(room.height());
}

} // namespace

QStringList clippedTexts(QWidget* window)
{
    QStringList out;
    // findChildren also goes into child windows such as dialogs; the window() test leaves those
    // out. isVisibleTo can hold even while the window itself is not shown.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && label->window() == window)
            checkLabel(label, out);
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window) && button->window() == window)
            checkButton(button, out);
    return out;
}

} // namespace mf::test
