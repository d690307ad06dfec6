#include "browser/MainLayout.h"

#include <QtTest>

using namespace mf;

class tst_layout : public QObject {
    Q_OBJECT
private slots:
    void defaultWindow();
    void treeSnapping();
    void negativeSizesAreSkipped();
    void splitterBounds_data();
    void splitterBounds();
};

void tst_layout::defaultWindow()
{
    MainGeometry g;
    // The default outer 6315 x 6785 leaves this client area below the menu bar.
    g.clientWidth = 6195;
    g.clientHeight = 6405;
    SizeControls(g, 2565, 3000);
    QCOMPARE(g.tree, (TwipsRect{45, 495, 2520, 2505}));
    QCOMPARE(g.imgSplitter, (TwipsRect{2565, 450, 60, 2550}));
    QCOMPARE(g.imgSplitterH.top, 3000.0);
    QCOMPARE(g.imgSplitterH.width, 6195.0);
    QCOMPARE(g.lblTitle.left, 2625.0);
    QCOMPARE(g.lblTitle.width, 6195.0 - 2625 - 30);
    QCOMPARE(g.lvFiles.left, 2625.0);
    QCOMPARE(g.lvFiles.width, g.lblTitle.width);
    QCOMPARE(g.lvFiles.bottom(), g.tree.bottom() + 10);
    QCOMPARE(g.lvCategories, (TwipsRect{0, 450, 2520, 2550}));
    QCOMPARE(g.imgImage, (TwipsRect{45, 3060, 6195 - 90, 6405 - 3060 - 285 - 50}));
}

void tst_layout::treeSnapping()
{
    // A tree that takes only whole rows of 240 twips.
    int calls = 0;
    auto rows = [&](double requested) {
        ++calls;
        return std::floor(requested / 240) * 240;
    };
    MainGeometry g;
    g.clientWidth = 6195;
    g.clientHeight = 6405;
    SizeControls(g, 2565, 3000, rows);
    const double taken = std::floor(2505.0 / 240) * 240; // 2400
    QCOMPARE(g.tree.height, taken);
    QCOMPARE(g.imgSplitterH.top, 495 + taken);
    QCOMPARE(g.imgImage.top, 495 + taken + 60);
    QCOMPARE(g.lvFiles.bottom(), g.tree.bottom() + 10);
    QCOMPARE(calls, 2); // the nested run asks for exactly what the tree took

    // A tree that never settles is bounded.
    int wild = 0;
    MainGeometry h;
    SizeControls(h, 2565, 3000, [&](double r) { return r - 1 - (++wild); });
    QVERIFY(wild <= 3);
}

void tst_layout::negativeSizesAreSkipped()
{
    MainGeometry g;
    g.clientWidth = 6195;
    g.clientHeight = 6405;
    SizeControls(g, 2565, 3000);
    const MainGeometry before = g;
    // A horizontal splitter above the tree's top asks for a negative tree height.
    SizeControls(g, 2565, 400);
    QCOMPARE(g.tree.height, before.tree.height);
    QCOMPARE(g.imgSplitterH.top, 400.0);
    QCOMPARE(g.imgImage.top, 460.0);
}

void tst_layout::splitterBounds_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("expected");
    QTest::newRow("v-far-left") << true << 10.0 << 500.0;
    QTest::newRow("v-inside") << true << 3000.0 << 3000.0;
    QTest::newRow("v-far-right") << true << 9000.0 << 6315.0 - 500;
    QTest::newRow("h-far-up") << false << -40.0 << 500.0;
    QTest::newRow("h-far-down") << false << 9000.0 << 6405.0 - 500;
}

void tst_layout::splitterBounds()
{
    QFETCH(bool, vertical);
    QFETCH(double, p);
    QFETCH(double, expected);
    // Vertical uses the outer width (6315), horizontal the client height (6405).
    QCOMPARE(vertical ? clampVerticalSplitter(p, 6315) : clampHorizontalSplitter(p, 6405), expected);
}

QTEST_GUILESS_MAIN(tst_layout)
#include "tst_layout.moc"
