// End-to-end look at the viewer under a real X server (not a CTest case): opens
// a picture larger than the screen, drags it and saves a screenshot.
//   viewer_e2e OUT.png     (run with DISPLAY set, QT_QPA_PLATFORM=xcb)
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "core/MemorySettingsStore.h"
#include "fileops/BrowseFolderPicker.h"

#include "browser/LTDirTree.h"
#include "core/AppPaths.h"
#include "mainwindow/frmMain.h"
#include "ui/ButtonPictures.h"
#include "viewer/ViewerPicture.h"
#include "viewer/frmDisplay.h"

#include <QApplication>
#include <QImageWriter>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace mf;

// Exits with 2 when no output path is given, 1 when no viewer window is found or the screenshot
// cannot be saved, and 0 otherwise. The hand cursors and the distance dragged are only printed, so
// a wrong one does not change the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    test::Sandbox sandbox;
    AppPaths::setProgramDirForTesting(sandbox.path());
    test::RecordingMessages msgs;
    QtDesktop desk;
    const QString folder = sandbox.makeDir(QStringLiteral("pics"));
    {
        QImage img(2400, 1800, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 2400, 1800);
        g.setColorAt(0, QColor(30, 80, 140));
        g.setColorAt(1, QColor(220, 160, 60));
        p.fillRect(img.rect(), g);
        p.setPen(QPen(Qt::white, 6));
        for (int x = 0; x < 2400; x += 200)
            p.drawLine(x, 0, x, 1800);
        for (int y = 0; y < 1800; y += 200)
            p.drawLine(0, y, 2400, y);
        QFont f = p.font();
        f.setPixelSize(90);
        p.setFont(f);
        // Numbers the 200-pixel cells row by row, twelve to a row (2400 / 200), so a screenshot
        // tells which part is in view: y = 300, x = 420 gives 1 * 12 + 2 = 14.
        for (int y = 100; y < 1800; y += 200)
            for (int x = 20; x < 2400; x += 200)
                p.drawText(x, y + 40, QStringLiteral("%1").arg((y / 200) * 12 + x / 200));
        // Painting has to end before the image is written below.
        p.end();
        QImageWriter(folder + QStringLiteral("/large.bmp"), "bmp").write(img);
    }
    MemorySettingsStore settings;
    BrowseFolderPicker picker(desk);
    // Declared after the objects it is given, so it is destroyed before them.
    frmMain w(msgs, desk, settings, picker, test::decoder());
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    test::listed(w);
    w.Form_Resize();
    w.show();
    test::showFolder(w, folder);
    w.setCurrentRow(0, true);
    w.PreviewFile();
    mf::test::previewSettled(w);
    control<QToolButton>(w, "cmdView")->click();
    // Looked up straight after the click, with no wait between: the click has to have created the
    // viewer by then.
    auto* d = w.findChild<frmDisplay*>(QStringLiteral("frmDisplay"));
    if (!d)
        return 1;
    QTest::qWait(800);
    ViewerPicture* pic = d->Picture2;
    // Compared as images, pixel by pixel. This one is read before the press, the closed hand
    // between press and release.
    const bool handUp = pic->cursor().pixmap().toImage() == ButtonPictures::handCursor(false).pixmap().toImage();
    const QPoint before = pic->pos();
    QTest::mouseMove(pic, QPoint(600, 500));
    QTest::mousePress(pic, Qt::LeftButton, {}, QPoint(600, 500));
    const bool handDown = pic->cursor().pixmap().toImage() == ButtonPictures::handCursor(true).pixmap().toImage();
    QPoint at(600, 500);
    for (int i = 0; i < 40; ++i) {
        // Forty steps of (-12, -8) add up to (-480, -320), from (600, 500) to (120, 180), in the
        // widget's own coordinates.
        at -= QPoint(12, 8);
        QTest::mouseMove(pic, at);
        // Runs the event loop, so each move can be handled before the next.
        QTest::qWait(5);
    }
    QTest::mouseRelease(pic, Qt::LeftButton, {}, at);
    QTest::qWait(500);
    std::printf("window %dx%d at %d,%d; picture %dx%d at %d,%d -> %d,%d; open hand %s, closed hand while "
                "dragging %s\n",
                d->frameGeometry().width(), d->frameGeometry().height(), d->frameGeometry().x(), d->frameGeometry().y(),
                pic->width(), pic->height(), before.x(), before.y(), pic->x(), pic->y(), handUp ? "yes" : "no",
                handDown ? "yes" : "no");
    // Window 0 means the whole screen, not just the viewer.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
