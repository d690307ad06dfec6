/*
 * Checks a list of image files from folder to screen: which names a pattern takes, which files a
 * folder listing keeps and in what order, how size and date are written, and which thumbnails stay
 * in memory. Each test builds its own objects and, where it needs files, its own sandbox folder,
 * so none relies on what another left behind. The two table-driven tests get their rows from the
 * function of the same name ending in _data.
 */
#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "browser/ImageList.h"
#include "common/TestSupport.h"
#include "core/WildcardPattern.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace mf;

// Qt Test runs the private slots in the order declared; a slot ending in _data is no test itself
// but is called first to fill the table, and its test then runs once for each row.
class tst_filelist : public QObject {
    Q_OBJECT
private slots:
    void thumbnailsLetGoLeastRecentlyShown();
    void wildcard_data();
    void wildcard();
    void listsMatchingRegularFilesSorted();
    void unreadableOrMissingFolder();
    void columnsText();
    void dateText_data();
    void dateText();
};

// The thumbnails held within the budget are the ones shown last, not the
// ones added last: with room for two of three, showing the first again lets
// the second go, and asking for it again announces it.
void tst_filelist::thumbnailsLetGoLeastRecentlyShown()
{
    ImageList list;
    // The first limit is far above what three 25 by 25 pictures need, so the count of two is what
    // forces one out.
    list.setBudget(qint64(1) << 30, 2);
    QSignalSpy wanted(&list, &ImageList::wanted);
    QImage blue(25, 25, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    for (const char* name : {"one.jpg", "two.jpg"})
        list.add(blue, QString::fromLatin1(name));
    // Images are numbered from 1 in the order added. This lookup is also the use that counts:
    // without it one.jpg would be the oldest and go in place of two.jpg.
    QVERIFY(!list.image(1).isNull()); // the first shown again
    list.add(blue, QStringLiteral("three.jpg"));
    QCOMPARE(list.heldCount(), 2);
    QVERIFY(!list.image(1).isNull());
    QVERIFY(!list.image(3).isNull());
    // Checked before image 2 is asked for: neither adding pictures nor looking up held ones may
    // announce anything.
    QCOMPARE(wanted.size(), 0);
    QVERIFY(list.image(2).isNull()); // let go: asked for again
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted[0][0].toInt(), 2);
    QCOMPARE(wanted[0][1].toString(), QStringLiteral("two.jpg"));
}

void tst_filelist::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("ext") << "*.jpg"
                         << "a.jpg" << true;
    QTest::newRow("mixed-case") << "*.JPG"
                                << "Beach.JpG" << true;
    QTest::newRow("other-ext") << "*.jpg"
                               << "a.jpeg" << false;
    QTest::newRow("list") << "*.bmp;*.gif"
                          << "x.GIF" << true;
    QTest::newRow("question") << "?.bmp"
                              << "ab.bmp" << false;
    QTest::newRow("question-one") << "?.bmp"
                                  << "a.bmp" << true;
    QTest::newRow("star-middle") << "a*z.ico"
                                 << "abcz.ico" << true;
    QTest::newRow("double-ext") << "*.jpg"
                                << "a.jpg.txt" << false;
    // An empty pattern matches nothing, rather than everything.
    QTest::newRow("empty-pattern") << ""
                                   << "a.jpg" << false;
    // The name has no b, so the match must fail; a matcher that tried every way to place the five
    // a's among 5000 would face about 10^16 of them and never finish.
    QTest::newRow("pathological") << "*a*a*a*a*a*b" << QString(5000, 'a') << false;
    QTest::newRow("non-ascii") << "*.JPG" << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f.jpg") << true;
}

void tst_filelist::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardPattern(pattern).matches(name), matches);
}

void tst_filelist::listsMatchingRegularFilesSorted()
{
    test::Sandbox sb;
    sb.writeBytes("b.jpg", "x");
    sb.writeBytes("A.JPG", "xyz");
    sb.writeBytes("c d.Gif", "");
    // Sorted by byte, a capital comes before every small letter: M.jpg shows
    // the list ignores case.
    sb.writeBytes("M.jpg", "x");
    sb.writeBytes(QString::fromUtf8("\xc3\xa9t\xc3\xa9.bmp"), "1234");
    sb.writeBytes(".hidden.jpg", "x");
    sb.writeBytes("notes.txt", "x");
    sb.makeDir("folder.jpg");
    // A link counts as what it points to: the one to a file is listed, those to a folder and to a
    // missing target are not.
    QFile::link(sb.filePath("b.jpg"), sb.filePath("link.jpg"));
    QFile::link(sb.filePath("folder.jpg"), sb.filePath("dirlink.jpg"));
    QFile::link(sb.filePath("gone"), sb.filePath("dangling.jpg"));
    ::mkfifo(QFile::encodeName(sb.filePath("pipe.jpg")).constData(), 0600);

    FileList f;
    f.setPath(sb.path());
    // Path() drops the trailing slash that the sandbox's path carries.
    QCOMPARE(f.Path() + "/", sb.path());
    // No pattern has been set yet, so the default one leaves out notes.txt.
    QVERIFY(f.Refresh());
    QStringList names;
    for (int i = 0; i < f.ListCount(); ++i)
        names << f.List(i);
    // By the locale's collation: the accented letter beside its plain one.
    QCOMPARE(names, (QStringList{"A.JPG", "b.jpg", "c d.Gif", QString::fromUtf8("\xc3\xa9t\xc3\xa9.bmp"), "link.jpg",
                                 "M.jpg"}));
    QCOMPARE(f.entry(0).size, 3);
    QCOMPARE(f.entry(2).size, 0);
    QCOMPARE(f.ListIndex(), -1);

    f.setPattern("*.GIF");
    QVERIFY(f.Refresh());
    QCOMPARE(f.ListCount(), 1);
    QCOMPARE(f.List(0), QString("c d.Gif"));
}

void tst_filelist::unreadableOrMissingFolder()
{
    test::Sandbox sb;
    FileList f;
    f.setPath(sb.path() + "nowhere");
    QVERIFY(!f.Refresh());
    QCOMPARE(f.ListCount(), 0);
    const QString dir = sb.makeDir("closed");
    // Written while the folder is still open; a listing that wrongly got in would have something
    // to show.
    sb.writeBytes("closed/a.jpg", "x");
    // Permissions bind only an ordinary user: the listing runs as one.
    ::chmod(QFile::encodeName(sb.path()).constData(), 0711);
    ::chmod(QFile::encodeName(dir).constData(), 0);
    // One number carries both results: 100 if the folder was read, plus the count up to 99.
    // Reading it and finding a.jpg would give 101.
    const int outcome = test::asUnprivileged([&] {
        f.setPath(dir);
        const bool read = f.Refresh();
        return (read ? 100 : 0) + qMin(f.ListCount(), 99);
    });
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // Compared after the mode is restored, because a failed QCOMPARE leaves the function at once
    // and the folder would stay closed.
    QCOMPARE(outcome, 0); // not read, nothing listed
}

void tst_filelist::columnsText()
{
    FileEntry zero;
    zero.size = 0;
    QCOMPARE(FileListModel::sizeText(zero), QString("0"));
    FileEntry big;
    // Too large for 32 bits, and written without digit grouping.
    big.size = 123456789012;
    QCOMPARE(FileListModel::sizeText(big), QString("123456789012"));
}

// The desktop's short date with a four-digit year, and its long time without
// the zone's name; midnight gives the date alone.
void tst_filelist::dateText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << "en_US" << QTime(14, 5, 7) << "3/9/2024 2:05:07 PM";
    QTest::newRow("de_DE") << "de_DE" << QTime(14, 5, 7) << "09.03.2024 14:05:07";
    QTest::newRow("en_GB") << "en_GB" << QTime(14, 5, 7) << "09/03/2024 14:05:07";
    QTest::newRow("ja_JP") << "ja_JP" << QTime(14, 5, 7) << "2024/03/09 14時05分07秒";
    QTest::newRow("de_DE midnight") << "de_DE" << QTime(0, 0, 0) << "09.03.2024";
}

void tst_filelist::dateText()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    // Built as local time, so the expected clock time holds in the machine's own zone.
    const QDateTime when(QDate(2024, 3, 9), time);
    QTEST(FileListModel::dateText(when.toSecsSinceEpoch(), QLocale(locale)), "text");
}

QTEST_MAIN(tst_filelist)
#include "tst_filelist.moc"
