// Without bubblewrap or Landlock a metafile is never drawn: the preview and the
// viewer say why in the usual error box, and other pictures go on working.

#include "browser/LTDirTree.h"
#include "common/MainWindowFixture.h"
#include "core/Errors.h"
#include "thumbnails/ThumbnailBuilder.h"
#include "wmf/WmfFixture.h"

#include <QTest>
#include <QToolButton>

using namespace mf;

namespace {

const QString kReason =
    QStringLiteral("This metafile cannot be drawn safely here: no sandbox is available (install bubblewrap).");

struct Fixture : test::MainWindowFixture {
    QString pics;

    Fixture() : MainWindowFixture("prog")
    {
        pics = sandbox.makeDir("pics");
        sandbox.writeBytes("pics/a.wmf", test::WmfFixture::bytes());
        sandbox.writePicture("pics/b.bmp", QSize(30, 30), Qt::green);
        open();
        QCOMPARE(test::showFolder(*w, pics), 0);
    }

    void preview(int row)
    {
        w->setCurrentRow(row, true);
        w->PreviewFile();
        QVERIFY(test::previewSettled(*w));
    }
};

} // namespace

class tst_nosandbox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As on a machine with neither sandbox; set before the first decode.
        qputenv("MF_WMF_SANDBOX", "none");
        qputenv("MF_WMF_HELPER", MF_TEST_WMF_HELPER);
    }
    void previewAndViewSayWhy();
    void thumbnailBuildGoesOnAndSaysItOnce();
};

void tst_nosandbox::previewAndViewSayWhy()
{
    Fixture f;
    f.preview(1); // b.bmp
    QVERIFY(f.msgs.shown.isEmpty());
    f.preview(0); // a.wmf
    QCOMPARE(f.msgs.shown.size(), 1);
    QCOMPARE(f.msgs.shown[0].text, kReason);
    QCOMPARE(f.msgs.shown[0].caption, errorCaption(kNoSandbox));
    QCOMPARE(f.msgs.shown[0].icon, MsgIcon::Exclamation);
    // The preview keeps the picture it had.
    QCOMPARE(control<PreviewPane>(*f.w, "imgImage")->sourcePath(), f.pics + "b.bmp");
    // View says the same and opens nothing.
    control<QToolButton>(*f.w, "cmdView")->setEnabled(true);
    control<QToolButton>(*f.w, "cmdView")->click();
    QCOMPARE(f.msgs.shown.size(), 2);
    QCOMPARE(f.msgs.shown[1].text, kReason);
}

// Two metafiles among the pictures: one box for the run, not one per file, and
// the build goes on to the end with the other pictures' thumbnails.
void tst_nosandbox::thumbnailBuildGoesOnAndSaysItOnce()
{
    Fixture f;
    f.sandbox.writeBytes("pics/c.wmf", test::WmfFixture::bytes());
    f.sandbox.writePicture("pics/d.bmp", QSize(30, 30), Qt::blue);
    QCOMPARE(test::showFolder(*f.w, f.pics), 0);
    const qsizetype before = f.msgs.shown.size();
    control<QToolButton>(*f.w, "cmdAddThumbnails")->click();
    QVERIFY(QTest::qWaitFor([&f] { return !f.w->thumbnails().isRunning(); }, 30000));
    // Every row is listed (a build that ended at the first metafile would
    // list none), the Add button is back, and one box named the reason.
    QCOMPARE(f.w->fileModel().rowCount(), 4);
    QVERIFY(control<QToolButton>(*f.w, "cmdAddThumbnails")->isVisibleTo(f.w.get()));
    QCOMPARE(f.msgs.shown.size() - before, 1);
    QCOMPARE(f.msgs.shown.last().text, kReason);
}

QTEST_MAIN(tst_nosandbox)
#include "tst_nosandbox.moc"
