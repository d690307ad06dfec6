// The viewer through the real main window: opened by a double-click on the
// preview, the main window's Help menu from the viewer's button, and the
// settings left alone when the program ends.
#include "common/MainWindowFixture.h"

#include "browser/LTDirTree.h"
#include "browser/PreviewPane.h"
#include "core/IniSettingsStore.h"
#include "mainwindow/frmMain.h"
#include "viewer/frmDisplay.h"

#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace mf;

namespace {

// A main window over a folder of pictures whose widths tell them apart
// (a.bmp 40, b.bmp 50, c.bmp 60 pixels wide, ...).
struct Fixture : test::MainWindowFixture {
    QString folder;

    explicit Fixture(int files = 3)
    {
        folder = sandbox.makeDir(QStringLiteral("pics"));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        for (int i = 0; i < files; ++i)
            sandbox.writePicture(QStringLiteral("pics/%1.bmp").arg(QChar('a' + i)), QSize(40 + 10 * i, 30));
        open();
        control<LTDirTree>(*w, "LTDirTree")->setPath(folder);
    }

    // Opens the viewer on a row with the View button.
    frmDisplay* view(int row)
    {
        w->setCurrentRow(row, true);
        w->PreviewFile();
        if (!mf::test::previewSettled(*w))
            return nullptr;
        w->findChild<QToolButton*>(QStringLiteral("cmdView"))->click();
        return viewer();
    }

    frmDisplay* viewer() const
    {
        for (frmDisplay* d : w->findChildren<frmDisplay*>(QStringLiteral("frmDisplay")))
            if (!d->isUnloaded())
                return d;
        return nullptr;
    }
};

int shownWidth(frmDisplay* d)
{
    return d->picture().naturalSize().width();
}

QToolButton* button(frmDisplay* d, const char* name)
{
    return d->findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

class TestViewerWindow : public QObject {
    Q_OBJECT
private slots:
    void programEndDoesNotSave();
    void doubleClickOnPreviewOpens();
    void helpPopsMainHelpMenu();
};

void TestViewerWindow::programEndDoesNotSave()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    d->mnuPicturePopUp_AutoCenter->trigger();
    f.w->close(); // the main window's own unload; the viewer is not unloaded
    f.w.reset();  // the program ends and takes the viewer with it
    QSettings store(f.settings.filePath(), QSettings::IniFormat);
    QVERIFY(!store.contains(QStringLiteral("Settings/AutoCenter")));
}

void TestViewerWindow::doubleClickOnPreviewOpens()
{
    Fixture f;
    f.w->setCurrentRow(2, true);
    QVERIFY(!f.w->findChild<QToolButton*>(QStringLiteral("cmdView"))->isEnabled());
    QTest::mouseDClick(control<PreviewPane>(*f.w, "imgImage"), Qt::LeftButton);
    QVERIFY(f.viewer());
    QCOMPARE(shownWidth(f.viewer()), 60);
}

void TestViewerWindow::helpPopsMainHelpMenu()
{
    Fixture f;
    frmDisplay* d = f.view(0);
    d->mnuPicturePopUp_AutoCenter->trigger(); // off, so the window stays put
    d->move(100, 100);
    QToolButton* help = button(d, "cmdHelp");
    QCOMPARE(help->toolTip(), QStringLiteral("Help"));
    help->click();
    QTRY_VERIFY(control<QMenu>(*f.w, "mnuHelp")->isVisible());
    const QPoint corner = d->mapToGlobal(help->geometry().bottomRight() + QPoint(1, 1));
    const QRect menu = control<QMenu>(*f.w, "mnuHelp")->geometry();
    QCOMPARE(menu.top(), corner.y());
    QCOMPARE(menu.right() + 1, corner.x());
    control<QMenu>(*f.w, "mnuHelp")->hide();
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewerwindow.moc"
