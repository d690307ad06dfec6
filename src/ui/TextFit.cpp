/*
 * Fits texts into boxes by measuring them with QFontMetrics, without their access-key markers. The
 * label and button fitters work out the room their widget leaves for text and pass it to one
 * shared shrinking loop. The column layout leaves fonts alone and instead widens the labels and
 * shifts their buddies.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

namespace mf {

namespace {

// The text as drawn: an access-key marker takes no room.
QString shownText(QString text)
{
    // Doubled ampersands are parked as \x01 so that removing the single markers spares them:
    // "&Save && E&xit" is measured as "Save & Exit".
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(u'\x01', u'&');
}

} // namespace

QFont TextFit::shrunk(QFont font, const QString& text, int room, int height)
{
    const QString shown = shownText(text);
    auto fits = [&] {
        const QFontMetrics fm(font);
        return fm.horizontalAdvance(shown) <= room && (height <= 0 || fm.height() <= height + 1);
    };
    // A font sized in pixels reports -1 points, so it skips the loop and comes back unchanged.
    while (font.pointSizeF() > kSmallestPoints && !fits())
        font.setPointSizeF(qMax(kSmallestPoints, font.pointSizeF() - 0.25));
    return font;
}

void TextFit::fitLabel(QLabel* label)
{
    const QRect room = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    label->setFont(shrunk(label->font(), label->text(), room.width() - qMax(label->indent(), 0), room.height()));
}

void TextFit::labelsBeside(const QList<QLabel*>& labels, int left, int gap, bool keepRight)
{
    int widest = 0;
    for (const QLabel* label : labels)
        widest = qMax(widest, QFontMetrics(label->font()).horizontalAdvance(shownText(label->text())) + 1);
    for (QLabel* label : labels) {
        label->setGeometry(left, label->y(), widest, label->height());
        QWidget* box = label->buddy();
        if (!box)
            continue;
        const int x = left + widest + gap;
        // With keepRight, a box at 10 that is 200 wide and moves to 60 becomes 10 + 200 - 60 = 150
        // wide.
        box->setGeometry(x, box->y(), keepRight ? box->x() + box->width() - x : box->width(), box->height());
    }
}

void TextFit::fitBox(QAbstractButton* box)
{
    // The height is raised first because the style then computes the caption's area from the box's
    // new size.
    box->resize(box->width(), qMax(box->height(), box->sizeHint().height()));
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const bool check = qobject_cast<QCheckBox*>(box) != nullptr;
    const QRect contents = box->style()->subElementRect(
        check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
    box->setFont(shrunk(box->font(), box->text(), contents.width()));
}

} // namespace mf
