// The road of a typical request, in the real windows on a real X server: start
// on an empty settings store, splash, main window, a click on a folder in the
// tree, thumbnails built, a click on a row, the preview, View, Next, Print to a
// PDF, File > Close; then what was stored. Screenshots of each step go to
// $MF_E2E_SHOTS.
#include "browser/FolderTreeModel.h"
#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "common/MainWindowFixture.h"
#include "common/TestDecoder.h"
#include "common/TestSupport.h"
#include "core/AppPaths.h"
#include "core/FileUri.h"
#include "core/IniSettingsStore.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"
#include "ui/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace mf;

namespace {

QString shotsDir()
{
    QString d = QString::fromLocal8Bit(qgetenv("MF_E2E_SHOTS"));
    if (d.isEmpty())
        d = QDir::tempPath() + "/mf-e2e-shots";
    QDir().mkpath(d);
    return d + "/";
}

QImage screenshot(const QString& name)
{
    QApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage img = screen->grabWindow(0).toImage();
    img.save(shotsDir() + name + ".png");
    return img;
}

// The colour most of a rectangle of the screen shows.
QColor dominant(const QImage& img, const QRect& r)
{
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (img.rect().contains(x, y))
                ++counts[img.pixel(x, y) & 0xF0F0F0];
    QRgb best = 0;
    int n = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > n) {
            best = it.key();
            n = it.value();
        }
    return QColor(best);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

QRect onScreen(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

class tst_endtoend : public QObject {
    Q_OBJECT
private slots:
    void wholeRoad();
    void clipboardAsOtherProgramsReadIt();
    void arrowKeysPreviewAfterDamagedBox();
};

// What another program pastes from a copied file, read from the X clipboard
// by xclip: the path as text, the URI list, and the file managers' form.
void tst_endtoend::clipboardAsOtherProgramsReadIt()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X server (run-under-xvfb.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        QFAIL("xclip is not installed: run scripts/setup --test");
    test::Sandbox sb;
    const QString path = sb.writePicture(QStringLiteral("50% off.jpg"));
    auto* data = new QMimeData;
    data->setImageData(QImage(path));
    addFileReferences(*data, {path});
    QVERIFY(QtDesktop().setClipboard(data));
    const QByteArray uri = fileUri(path);
    const QList<QPair<QString, QByteArray>> targets{{QStringLiteral("UTF8_STRING"), path.toUtf8()},
                                                    {QStringLiteral("text/plain"), path.toUtf8()},
                                                    {QStringLiteral("text/uri-list"), uri + "\r\n"},
                                                    {QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uri}};
    for (const auto& [target, expected] : targets) {
        // The clipboard is served from this event loop while xclip asks.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        QVERIFY(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(xclip.readAllStandardOutput(), expected);
    }
}

void tst_endtoend::wholeRoad()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X server (run-under-xvfb.sh)");
    test::Sandbox sb;
    const QString prog = sb.makeDir("prog");
    AppPaths::setProgramDirForTesting(prog);
    const QString pics = sb.makeDir("wallpapers");
    // Solid pictures, each its own colour, large enough to need the viewer.
    const QList<QPair<QString, QColor>> files{{"a-red.jpg", QColor(220, 30, 30)},
                                              {"b-green.bmp", QColor(30, 200, 40)},
                                              {"c-blue.jpg", QColor(30, 40, 220)},
                                              {"d-yellow.bmp", QColor(230, 220, 30)}};
    for (const auto& [name, color] : files)
        sb.writePicture("wallpapers/" + name, QSize(600, 400), color);
    IniSettingsStore settings;
    settings.setAlwaysLoad(true);

    test::RecordingMessages msgs;
    test::FakeDesktop desk;
    desk.printPdfPath = sb.path() + "print.pdf";

    BrowseFolderPicker picker(desk);
    frmMain w(msgs, desk, settings, picker, test::decoder());
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    test::listed(w);
    QCOMPARE(w.currentFolder(), prog);

    // The splash: shown over the hidden main window, closed by a click.
    {
        frmSplash splash(&w, desk);
        QTimer::singleShot(800, [&] {
            const QImage img = screenshot("1-splash");
            const QRect r = onScreen(splash.Image1);
            QVERIFY(img.rect().contains(r.center()));
            QTest::mouseClick(splash.Image1, Qt::LeftButton, {}, QPoint(20, 20));
        });
        QTimer::singleShot(5000, &splash, &QDialog::reject); // a safety net, never reached
        QCOMPARE(splash.exec(), int(QDialog::Accepted));
        QVERIFY(splash.Timer1->remainingTime() <= 0 || !splash.Timer1->isActive());
    }
    w.Form_Resize();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    screenshot("2-main-window");

    // Click the pictures folder in the tree.
    QCOMPARE(test::showFolder(w, sb.path()), 0);
    QModelIndex folder;
    QTRY_VERIFY((folder = control<LTDirTree>(w, "LTDirTree")->folderModel()->index(pics.chopped(1))).isValid() &&
                control<LTDirTree>(w, "LTDirTree")->visualRect(folder).isValid());
    control<LTDirTree>(w, "LTDirTree")->scrollTo(folder);
    QTest::mouseClick(control<LTDirTree>(w, "LTDirTree")->viewport(), Qt::LeftButton, {},
                      control<LTDirTree>(w, "LTDirTree")->visualRect(folder).center());
    QTRY_COMPARE(w.currentFolder(), pics);
    QVERIFY(test::listed(w));
    QCOMPARE(control<QLabel>(w, "panel1")->text(), QString("4 File(s)"));

    // AlwaysLoad builds the thumbnails.
    QTRY_VERIFY_WITH_TIMEOUT(control<QToolButton>(w, "cmdAddThumbnails")->isVisible() && !w.thumbnails().isRunning(),
                             20000);
    QCOMPARE(w.fileModel().rowCount(), 4);
    QCOMPARE(w.imageList().count(), 4);
    QVERIFY(msgs.beeps >= 1);
    screenshot("3-thumbnails");

    // Click the second row: the preview shows the green picture.
    const QRect row = control<FileListView>(w, "lvFiles")->visualRect(w.fileModel().index(1, 0));
    QTest::mouseClick(control<FileListView>(w, "lvFiles")->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_COMPARE(control<PreviewPane>(w, "imgImage")->sourcePath(), pics + "b-green.bmp");
    QVERIFY(control<QToolButton>(w, "cmdView")->isEnabled());
    {
        const QImage img = screenshot("4-preview");
        const QRect pane = onScreen(control<PreviewPane>(w, "imgImage"));
        const QColor c = dominant(img, pane.adjusted(pane.width() / 3, 4, -pane.width() / 3, -4));
        QVERIFY2(near(c, files[1].second), qPrintable(c.name()));
    }

    // View opens the viewer on the current file.
    QTest::mouseClick(control<QToolButton>(w, "cmdView"), Qt::LeftButton);
    QWidget* viewer = nullptr;
    QTRY_VERIFY((viewer = w.findChild<QWidget*>("frmDisplay")) && viewer->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    auto viewerShows = [&](const QString& shot, const QColor& expected) {
        QWidget* pic = viewer->findChild<QWidget*>("Picture2");
        QVERIFY(pic);
        // The screen shows the picture once the viewer has drawn it.
        QColor c;
        auto shows = [&] {
            const QImage img = screenshot(shot);
            const QRect r = onScreen(pic).intersected(onScreen(viewer->findChild<QWidget*>("Picture1")));
            c = dominant(img, r.adjusted(10, 10, -10, -10));
            return near(c, expected);
        };
        QVERIFY2(QTest::qWaitFor(shows, 5000), qPrintable(shot + ": " + c.name()));
    };
    viewerShows("5-viewer", files[1].second);

    // Next steps to the following file of the folder.
    auto* next = viewer->findChild<QToolButton*>("cmdNext");
    QVERIFY(next && next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    viewerShows("6-viewer-next", files[2].second);

    // Print through the print seam to a PDF: the picture lands 100 twips in.
    QTest::mouseClick(viewer->findChild<QToolButton*>("cmdPrint"), Qt::LeftButton);
    QTRY_VERIFY(QFileInfo(desk.printPdfPath).size() > 0);
    QVERIFY2(!QStandardPaths::findExecutable("pdftoppm").isEmpty(),
             "pdftoppm (poppler-utils) is not installed: run scripts/setup");
    QProcess::execute("pdftoppm", {"-r", "96", "-png", "-singlefile", desk.printPdfPath, sb.path() + "page"});
    const QImage page(sb.path() + "page.png");
    QVERIFY(!page.isNull());
    page.save(shotsDir() + "7-printed-page.png");
    // Somewhere in the page's upper left the blue picture starts.
    const QColor c = dominant(page, QRect(40, 40, 200, 150));
    QVERIFY2(near(c, files[2].second), qPrintable(c.name()));

    // File > Close stores the window and the folder, and the categories.
    control<QAction>(w, "mnuFile_Close")->trigger();
    QSettings s(sb.settingsFile(), QSettings::IniFormat);
    QCOMPARE(s.value("Settings/LastDir").toString(), pics);
    QCOMPARE(s.value("Settings/First").toString(), QString("False"));
    QCOMPARE(s.value("Settings/Splitter").toString(), QString("2565"));
    QCOMPARE(s.value("Settings/SplitterH").toString(), QString("3000"));
    for (const char* k : {"Left", "Top", "Width", "Height"})
        QVERIFY2(toNumber(s.value(QString("Settings/") + k).toString()).has_value(), k);
    QFile cats(prog + "categories.ini");
    QVERIFY(cats.open(QIODevice::ReadOnly));
    QCOMPARE(cats.readAll().count("\r\n"), 10);
    AppPaths::setProgramDirForTesting(QString());
}

// Down through good, damaged, good pictures, keys typed on the X server: the
// damaged one's real message box is answered with Enter, and the next Down
// still previews the third picture.
void tst_endtoend::arrowKeysPreviewAfterDamagedBox()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on an X server (run-under-xvfb.sh)");
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(),
             "xdotool is not installed: run scripts/setup --test");
    test::MainWindowFixture f("prog");
    const QString pics = f.sandbox.makeDir("pics");
    f.sandbox.writePicture("pics/a-red.jpg", QSize(300, 200), QColor(220, 30, 30));
    {
        QFile whole(f.sandbox.writePicture("pics/b-damaged.jpg", QSize(300, 200), Qt::gray));
        QVERIFY(whole.open(QIODevice::ReadWrite));
        QVERIFY(whole.resize(300));
    }
    const QColor blue(30, 40, 220);
    f.sandbox.writePicture("pics/c-blue.jpg", QSize(300, 200), blue);
    QtMessages boxes;
    frmMain w(boxes, f.desk, f.settings, f.picker, test::decoder());
    w.setEndsProgramOnClose(false);
    w.Form_Load();
    test::listed(w);
    w.Form_Resize();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(test::showFolder(w, pics), 0);
    auto* list = control<FileListView>(w, "lvFiles");
    auto* pane = control<PreviewPane>(w, "imgImage");
    const QRect first = list->visualRect(w.fileModel().index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    QTRY_COMPARE(pane->sourcePath(), pics + "a-red.jpg");
    QTRY_VERIFY(list->hasFocus());

    // Keys as the keyboard sends them, to whichever window has the X focus.
    auto press = [](const char* key) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
    };
    // The box runs its own event loop: it is answered from a timer, with Enter.
    QString boxText;
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || QApplication::activeWindow() != box)
            return;
        answer.stop();
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            boxText = label->text();
        press("Return");
    });
    answer.start();
    press("Down");
    QTRY_VERIFY(!boxText.isEmpty() && !QApplication::activeModalWidget());
    QCOMPARE(w.currentRow(), 1);
    QCOMPARE(boxText, QString("Unedpected Error, File May Be Damaged"));
    press("Down");
    QTRY_COMPARE(w.currentRow(), 2);
    QTRY_COMPARE(pane->sourcePath(), pics + "c-blue.jpg");
    // And the screen shows it.
    QColor c;
    auto shows = [&] {
        const QImage img = screenshot("arrow-after-box");
        const QRect r = onScreen(pane);
        c = dominant(img, r.adjusted(r.width() / 3, 6, -r.width() / 3, -6));
        return near(c, blue);
    };
    QVERIFY2(QTest::qWaitFor(shows, 5000), qPrintable(c.name()));
}

QTEST_MAIN(tst_endtoend)
#include "tst_endtoend.moc"
