#include "browser/FileList.h"
#include "browser/FileListModel.h"
#include "browser/ListStep.h"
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

class tst_filelist : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void wildcard_data();
    void wildcard();
    void listsMatchingRegularFilesSorted();
    void unreadableOrMissingFolder();
    void columnsText();
};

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
    QTest::newRow("empty-pattern") << ""
                                   << "a.jpg" << false;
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
    QFile::link(sb.filePath("b.jpg"), sb.filePath("link.jpg"));
    QFile::link(sb.filePath("folder.jpg"), sb.filePath("dirlink.jpg"));
    QFile::link(sb.filePath("gone"), sb.filePath("dangling.jpg"));
    ::mkfifo(QFile::encodeName(sb.filePath("pipe.jpg")).constData(), 0600);

    FileList f;
    f.setPath(sb.path());
    QCOMPARE(f.Path() + "/", sb.path());
    QVERIFY(f.Refresh());
    QStringList names;
    for (int i = 0; i < f.ListCount(); ++i)
        names << f.List(i);
    QCOMPARE(names, (QStringList{"A.JPG", "b.jpg", "c d.Gif", "link.jpg", "M.jpg",
                                 QString::fromUtf8("\xc3\xa9t\xc3\xa9.bmp")}));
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
    sb.writeBytes("closed/a.jpg", "x");
    // Permissions bind only an ordinary user: the listing runs as one.
    ::chmod(QFile::encodeName(sb.path()).constData(), 0711);
    ::chmod(QFile::encodeName(dir).constData(), 0);
    const int outcome = test::asUnprivileged([&] {
        f.setPath(dir);
        const bool read = f.Refresh();
        return (read ? 100 : 0) + qMin(f.ListCount(), 99);
    });
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    QCOMPARE(outcome, 0); // not read, nothing listed
}

void tst_filelist::columnsText()
{
    FileEntry zero;
    zero.size = 0;
    QCOMPARE(FileListModel::sizeText(zero), QString("0"));
    FileEntry big;
    big.size = 123456789012;
    QCOMPARE(FileListModel::sizeText(big), QString("123456789012"));
    const QDateTime midnight(QDate(2024, 3, 9), QTime(0, 0, 0));
    const QLocale loc = QLocale::system();
    QCOMPARE(FileListModel::dateText(midnight.toSecsSinceEpoch()),
             loc.toString(QDate(2024, 3, 9), QLocale::ShortFormat));
    const QDateTime later(QDate(2024, 3, 9), QTime(14, 5, 7));
    QCOMPARE(FileListModel::dateText(later.toSecsSinceEpoch()), loc.toString(QDate(2024, 3, 9), QLocale::ShortFormat) +
                                                                    " " +
                                                                    loc.toString(QTime(14, 5, 7), QLocale::LongFormat));
}

void tst_filelist::steps_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("up"); // the Up button afterwards: 1 on, 0 off, -1 as it was
    QTest::newRow("up from the middle") << false << 2 << 5 << true << 1 << true << -1;
    QTest::newRow("up onto the first") << false << 1 << 5 << true << 0 << true << 0;
    QTest::newRow("up at the first") << false << 0 << 5 << true << 0 << false << 0;
    QTest::newRow("up without a current item") << false << -1 << 5 << false << -1 << false << -1;
    QTest::newRow("down from the first") << true << 0 << 5 << true << 1 << true << 1;
    QTest::newRow("down at the last") << true << 4 << 5 << true << 4 << false << 1;
    QTest::newRow("down in a list of one") << true << 0 << 1 << true << 0 << false << 1;
    QTest::newRow("down in an empty list") << true << -1 << 0 << false << -1 << false << -1;
}

void tst_filelist::steps()
{
    QFETCH(bool, down);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(bool, acts);
    QFETCH(int, row);
    QFETCH(bool, preview);
    QFETCH(int, up);
    const ListStep s = down ? ListStep::down(current, count) : ListStep::up(current, count);
    QCOMPARE(s.acts, acts);
    QCOMPARE(s.row, row);
    QCOMPARE(s.preview, preview);
    QCOMPARE(s.upEnabled.has_value() ? int(*s.upEnabled) : -1, up);
}

QTEST_GUILESS_MAIN(tst_filelist)
#include "tst_filelist.moc"
