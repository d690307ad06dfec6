/*
 * Checks that saving categories, saving a setting and copying or moving a picture report failure
 * on a full disk and leave the old data whole. Each test mounts its own small tmpfs, writes the
 * old content while there is still room, and only then calls fill(), so that the next write cannot
 * fit. It then reads the files back to see what survived.
 */
#include "SmallDisk.h"
#include "browser/LTDirTree.h"
#include "categories/CategoriesFile.h"
#include "common/MainWindowFixture.h"
#include "core/AppPaths.h"
#include "core/FileSystemOps.h"
#include "core/IniSettingsStore.h"
#include "fileops/FileCommands.h"
#include "fileops/frmBrowse.h"
#include "mainwindow/frmMain.h"

#include <QTest>

#include <QSettings>
#include <QtTest>

using namespace mf;

class tst_fulldisk : public QObject {
    Q_OBJECT
private slots:
    void categoriesSaveOnFullDiskKeepsOldFile();
    void settingsWriteOnFullDiskKeepsOldValues();
    void copyMoveAndOverwriteOnFullDisk_data();
    void copyMoveAndOverwriteOnFullDisk();
};

// A macro, because QSKIP returns from the function it stands in; inside a helper function the test
// would carry on without its disk.
#define REQUIRE_DISK(disk)                                                                                             \
    if (!(disk).isMounted())                                                                                           \
        QSKIP("needs root to mount a small tmpfs; skipped");

void tst_fulldisk::categoriesSaveOnFullDiskKeepsOldFile()
{
    test::SmallDisk disk(64);
    REQUIRE_DISK(disk);
    const QString path = disk.path() + "categories.ini";
    const CategoryArray old{{"Keep", "/keep/me"}};
    QVERIFY(writeCategoriesFile(path, old, 1));
    // tmpfs hands out whole pages, so with 4 KiB pages this leaves nothing free. The 400 entries
    // below hold 38 to 42 characters each, over 16 KB in all.
    disk.fill(1024);
    CategoryArray big;
    for (int i = 0; i < 400; ++i)
        big.append({QString("Category %1").arg(i), QString("/a/long/folder/name/number/%1").arg(i)});
    QString error;
    QVERIFY(!writeCategoriesFile(path, big, int(big.size()), &error));
    QVERIFY(!error.isEmpty());
    CategoryArray back;
    QVERIFY(readCategoriesFile(path, back));
    QCOMPARE(back, old);
    // entries() lists hidden files too and sorts by name, so a leftover temporary file would show
    // up here.
    QCOMPARE(disk.entries(), (QStringList{".filler", "categories.ini"})); // no half-written file left
}

void tst_fulldisk::settingsWriteOnFullDiskKeepsOldValues()
{
    test::SmallDisk disk(64);
    REQUIRE_DISK(disk);
    test::Sandbox sb;
    // setPath() affects only QSettings objects created afterwards, so it has to come before the
    // store is constructed.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk.path());
    IniSettingsStore settings;
    QVERIFY(settings.setLastDir("/pictures/"));
    disk.fill(256);
    const bool wrote = settings.setLastDir(QString(8192, 'x'));
    QVERIFY(!wrote);
    // Read raw, since a QSettings object could answer from the values it holds in memory.
    QFile f(disk.path() + "Marrowfen Browser/Marrowfen Browser.ini");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("LastDir=/pictures/"));
}

void tst_fulldisk::copyMoveAndOverwriteOnFullDisk_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("copy") << false << false;
    QTest::newRow("move") << true << false;
    QTest::newRow("overwriting copy") << false << true;
    QTest::newRow("overwriting move") << true << true;
}

// A picture too large for what is left on the destination: the command says so,
// the source stays, an old destination stays whole, nothing half-written remains.
void tst_fulldisk::copyMoveAndOverwriteOnFullDisk()
{
    QFETCH(bool, move);
    QFETCH(bool, overwrite);
    // The 160 KiB picture would fit on the empty 256 KiB disk; only the filler, which leaves about
    // 64 KiB, makes it fail.
    test::SmallDisk disk(256);
    REQUIRE_DISK(disk);
    test::MainWindowFixture f("prog");
    test::Sandbox& sb = f.sandbox;
    const QString src = sb.makeDir("src");
    const QByteArray big(160 * 1024, 'p');
    sb.writeBytes("src/big.jpg", big);
    const QByteArray old("the old picture");
    if (overwrite) {
        // The block closes this file, and so flushes the 15 bytes, before fill() measures the free
        // space.
        QFile f(disk.path() + "big.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    disk.fill(64 * 1024);

    test::RecordingMessages& msgs = f.msgs;
    frmMain& w = f.open(false);
    QCOMPARE(test::showFolder(w, src), 0);
    w.setCurrentRow(0, true);
    // Set before the action is triggered, as the driver answers the folder dialog that the command
    // opens.
    f.picker.driver = [&](frmBrowse& d) {
        d.LTDirTree_->setPath(disk.path());
        QTest::keyClick(&d, Qt::Key_Return);
    };
    (move ? control<QAction>(w, "mnuFilePopUp_MoveTo") : control<QAction>(w, "mnuFilePopUp_CopyTo"))->trigger();

    // The overwrite question (when asked), then one error message.
    QVERIFY(!msgs.shown.isEmpty());
    QVERIFY2(msgs.shown.last().caption.startsWith("Error: "), qPrintable(msgs.shown.last().caption));
    QFile source(src + "big.jpg");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(source.readAll(), big);
    QStringList left = disk.entries();
    left.removeAll(".filler");
    if (overwrite) {
        QCOMPARE(left, QStringList{"big.jpg"});
        QFile dest(disk.path() + "big.jpg");
        QVERIFY(dest.open(QIODevice::ReadOnly));
        QCOMPARE(dest.readAll(), old);
    } else {
        QCOMPARE(left, QStringList{});
    }
}

QTEST_MAIN(tst_fulldisk)
#include "tst_fulldisk.moc"
