// Printing from the viewer into a PDF: the picture lands 100 twips right of and
// below the printable area's corner, at its natural size, one page per copy.
#include "common/MainWindowFixture.h"

#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/AppPaths.h"
#include "mainwindow/frmMain.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace mf;

namespace {

// At 144 dpi a twip is a tenth of a pixel and a 96 per inch picture pixel becomes 1.5 rendered
// ones, so the 100 twip offset is exactly 10 pixels.
constexpr int kDpi = 144;

// Renders every page of the PDF at kDpi; empty on failure.
QList<QImage> renderPages(const QString& pdf, const QString& prefix)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"), pdf, prefix});
    // waitForFinished also returns false when the program could not start or ran past 60 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QList<QImage> pages;
    for (int i = 1; i < 100; ++i) {
        QImage page;
        // pdftoppm pads the page number to the width of the page count: page 1 is "-1.png" in a
        // two-page file but "-01.png" in a twelve-page one, so both spellings are tried.
        for (const QString& name : {QStringLiteral("%1-%2.png").arg(prefix).arg(i),
                                    QStringLiteral("%1-%2.png").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))})
            if (page.load(name))
                break;
        // The first missing number ends the list.
        if (page.isNull())
            break;
        pages << page;
    }
    return pages;
}

// The bounding box of the strongly red pixels.
QRect redBox(const QImage& page)
{
    QRect box;
    // RGB32 makes each pixel one QRgb, which the cast of the scan line below relies on.
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qRed(line[x]) > 200 && qGreen(line[x]) < 60 && qBlue(line[x]) < 60)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Where the printable area starts on a PDF page, in rendered pixels.
QPointF printableCorner()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Inch);
    return paint.topLeft() * kDpi;
}

} // namespace

// Each test opens a picture through the main window as a user would, presses cmdPrint in the
// viewer and judges the result by the PDF file alone.
class TestViewerPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsAtNaturalSize_data();
    void printsAtNaturalSize();
    void cancelPrintsNothing();
};

void TestViewerPrint::initTestCase()
{
    // The printed page is read back through pdftoppm; without it nothing here
    // would be checked, so its absence fails (scripts/setup installs it).
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QFAIL("pdftoppm (poppler-utils) is not installed: run scripts/setup");
}

void TestViewerPrint::printsAtNaturalSize_data()
{
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<int>("copies");
    QTest::newRow("natural, one copy") << false << 1;
    // Here the picture is shrunk on screen first, so a print that took its size from the display
    // would fail.
    QTest::newRow("shown fitted, two copies") << true << 2;
}

void TestViewerPrint::printsAtNaturalSize()
{
    QFETCH(bool, fitted);
    QFETCH(int, copies);
    test::MainWindowFixture f;
    test::Sandbox& sandbox = f.sandbox;
    test::FakeDesktop& desk = f.desk;
    // The fake screen is in twips, 15 to a pixel: 400 x 300 pixels against a 600 x 450 picture.
    desk.screen = QSize(400 * 15, 300 * 15); // the picture is too big for it
    const QString folder = sandbox.makeDir(QStringLiteral("pics"));
    QImage red(600, 450, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(QImageWriter(folder + QStringLiteral("/red.bmp"), "bmp").write(red));

    frmMain& w = f.open();
    control<LTDirTree>(w, "LTDirTree")->setPath(folder);
    w.setCurrentRow(0, true);
    control<PreviewPane>(w, "imgImage")->doubleClicked();
    auto* d = w.findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
    QVERIFY(d);
    if (fitted) {
        d->mnuPicturePopUp_AutoFit->trigger();
        QVERIFY(d->layoutTwips().stretch);
        QVERIFY(d->Picture2->width() < 400);
    }

    // The path and copies must be set before the click, since the PDF is read straight after it.
    desk.printPdfPath = sandbox.filePath(QStringLiteral("out.pdf"));
    desk.printCopies = copies;
    d->findChild<QToolButton*>(QStringLiteral("cmdPrint"))->click();
    const QList<QImage> pages = renderPages(desk.printPdfPath, sandbox.filePath(QStringLiteral("page")));
    // A failed rendering gives an empty list and is caught here too.
    QCOMPARE(pages.size(), copies);
    const QPointF corner = printableCorner() + QPointF(100.0 / 1440 * kDpi, 100.0 / 1440 * kDpi);
    for (const QImage& page : pages) {
        const QRect box = redBox(page);
        QVERIFY(!box.isEmpty());
        QVERIFY2(qAbs(box.left() - corner.x()) <= 1.5 && qAbs(box.top() - corner.y()) <= 1.5,
                 qPrintable(QStringLiteral("picture at %1,%2, expected %3,%4")
                                .arg(box.left())
                                .arg(box.top())
                                .arg(corner.x())
                                .arg(corner.y())));
        // 600 x 450 pixels at 96 per inch.
        QVERIFY(qAbs(box.width() - 600.0 * kDpi / 96) <= 2);
        // Expected 900 x 675 rendered pixels; printed at the fitted width of under 400, the box
        // would be less than 600 wide.
        QVERIFY(qAbs(box.height() - 450.0 * kDpi / 96) <= 2);
    }
    QVERIFY(f.msgs.shown.isEmpty());
}

void TestViewerPrint::cancelPrintsNothing()
{
    test::MainWindowFixture f;
    test::Sandbox& sandbox = f.sandbox;
    test::FakeDesktop& desk = f.desk;
    sandbox.makeDir(QStringLiteral("pics"));
    sandbox.writePicture(QStringLiteral("pics/a.bmp"));
    frmMain& w = f.open();
    control<LTDirTree>(w, "LTDirTree")->setPath(sandbox.filePath(QStringLiteral("pics")));
    w.setCurrentRow(0, true);
    control<PreviewPane>(w, "imgImage")->doubleClicked();
    auto* d = w.findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
    QVERIFY(d);
    desk.printAccept = false;
    // The path is set even though the dialog is refused, so a print that went ahead would leave a
    // file to find.
    desk.printPdfPath = sandbox.filePath(QStringLiteral("out.pdf"));
    d->findChild<QToolButton*>(QStringLiteral("cmdPrint"))->click();
    QVERIFY(!QFile::exists(desk.printPdfPath));
    QVERIFY(f.msgs.shown.isEmpty());
    QVERIFY(d->isVisible());
}

// Widgets and QPrinter need an application object, which this macro creates.
QTEST_MAIN(TestViewerPrint)
#include "tst_viewerprint.moc"
