#include "SmallDisk.h"
#include "categories/CategoriesFile.h"
#include "common/TestSupport.h"
#include "shell/Settings.h"

#include <QSettings>
#include <QtTest>

using namespace mf;

class tst_fulldisk : public QObject {
    Q_OBJECT
private slots:
    void categoriesSaveOnFullDiskKeepsOldFile();
    void settingsWriteOnFullDiskKeepsOldValues();
};

#define REQUIRE_DISK(disk)                                                                   \
    if (!(disk).isMounted())                                                                 \
        QSKIP("needs root to mount a small tmpfs; skipped");

void tst_fulldisk::categoriesSaveOnFullDiskKeepsOldFile()
{
    test::SmallDisk disk(64);
    REQUIRE_DISK(disk);
    const QString path = disk.path() + "categories.ini";
    const CategoryArray old{{"Keep", "/keep/me"}};
    QVERIFY(writeCategoriesFile(path, old, 1));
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
    QCOMPARE(disk.entries(), (QStringList{".filler", "categories.ini"}));  // no half-written file left
}

void tst_fulldisk::settingsWriteOnFullDiskKeepsOldValues()
{
    test::SmallDisk disk(64);
    REQUIRE_DISK(disk);
    test::Sandbox sb;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk.path());
    QVERIFY(writeSetting("LastDir", "/pictures/"));
    disk.fill(256);
    const bool wrote = writeSetting("LastDir", QString(8192, 'x'));
    QVERIFY(!wrote);
    QFile f(disk.path() + "Marrowfen Browser/Marrowfen Browser.ini");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("LastDir=/pictures/"));
}

QTEST_GUILESS_MAIN(tst_fulldisk)
#include "tst_fulldisk.moc"
