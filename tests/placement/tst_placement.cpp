// Where dialogs go over their owner.
#include "common/TestSupport.h"
#include "ui/CenterOverOwner.h"

#include <QDialog>
#include <QMainWindow>
#include <QtTest>

using namespace mf;

// Tests the arithmetic by table in twips, then a real dialog in pixels, where 15 twips make one
// pixel.
class tst_placement : public QObject {
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void movesTheDialog();
};

void tst_placement::position_data()
{
    QTest::addColumn<QRectF>("owner");
    QTest::addColumn<QSizeF>("dialog");
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QPoint>("expected");

    const QSizeF screen(19200, 15360);
    // (6195 - 3645) / 2 + 165 = 1440; (7095 - 2760) / 2 + 1000 = 3167.5, halves to even.
    QTest::newRow("centred") << QRectF(165, 1000, 6195, 7095) << QSizeF(3645, 2760) << screen << QPoint(1440, 3168);
    // One twip narrower: 1440.5 halves to the even 1440; 3166.5 halves to 3166.
    QTest::newRow("half-to-even") << QRectF(165, 1000, 6195, 7095) << QSizeF(3644, 2762) << screen
                                  << QPoint(1440, 3166);
    // Centred, the left edge would be 1275 + 17000 = 18275 and the dialog would end at 21920, past
    // 19200, so it moves back to 15555.
    QTest::newRow("right-edge") << QRectF(17000, 1000, 6195, 7095) << QSizeF(3645, 2760) << screen
                                << QPoint(19200 - 3645, 3168);
    // Centring gives 16167.5; the lowest top that still fits is 15360 - 2760 = 12600.
    QTest::newRow("bottom-edge") << QRectF(165, 14000, 6195, 7095) << QSizeF(3645, 2760) << screen
                                 << QPoint(1440, 15360 - 2760);
    // (1000 - 3645) / 2 - 3000 = -4322.5, which is held at 0.
    QTest::newRow("negative-left") << QRectF(-3000, 1000, 1000, 7095) << QSizeF(3645, 2760) << screen
                                   << QPoint(0, 3168);
    QTest::newRow("negative-top") << QRectF(165, -5000, 6195, 1000) << QSizeF(3645, 2760) << screen << QPoint(1440, 0);
    // The far-edge limit is itself negative here (19200 - 20000 = -800). The 0 limit has to win,
    // so that the dialog's top left corner stays on the screen.
    QTest::newRow("larger-than-screen") << QRectF(165, 1000, 6195, 7095) << QSizeF(20000, 16000) << screen
                                        << QPoint(0, 0);
    QTest::newRow("exactly-fits") << QRectF(0, 0, 19200, 15360) << QSizeF(19200, 15360) << screen << QPoint(0, 0);
}

void tst_placement::position()
{
    QFETCH(QRectF, owner);
    QFETCH(QSizeF, dialog);
    QFETCH(QSizeF, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(centerOverOwnerTwips(owner, dialog, screen), expected);
}

void tst_placement::movesTheDialog()
{
    // 165 twips = 11 px, 6195 = 413 px; a 3645-twip (243 px) dialog lands at 1440 twips = 96 px.
    test::FakeDesktop desk;
    QMainWindow owner;
    // In twips the owner is at (165, 300) and measures 6195 x 7095.
    owner.setGeometry(11, 20, 413, 473);
    QDialog dialog(&owner);
    dialog.resize(243, 184);
    CenterOverOwner(dialog, owner, desk);
    // y: (7095 - 2760) / 2 + 300 = 2467.5 -> 2468 twips -> 165 px.
    QCOMPARE(dialog.pos(), QPoint(96, 165));
    QCOMPARE(dialog.size(), QSize(243, 184));

    // Near the screen's right edge (1280 px wide): pulled in to end on it.
    owner.setGeometry(1200, 20, 413, 473);
    CenterOverOwner(dialog, owner, desk);
    // Centred, x would be 1275 + 18000 = 19275 twips. The limit is 19200 - 3645 = 15555 twips, or
    // 1037 px.
    QCOMPARE(dialog.pos().x(), 1280 - 243);
}

QTEST_MAIN(tst_placement)
#include "tst_placement.moc"
