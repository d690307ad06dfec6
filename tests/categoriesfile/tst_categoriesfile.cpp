/*
 * Checks the reading and writing of the categories file, which holds each category as two lines,
 * the name and then the directory, written with CRLF ends. Parsing is tested from byte arrays
 * alone, while loading and saving go through a real file in a Sandbox folder, whose raw bytes are
 * read back to pin the format. A missing file, a refused save and the built-in default list are
 * covered too. Each test makes its own data, so their order does not matter.
 */
#include "categories/CategoriesFile.h"
#include "common/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <unistd.h>

using namespace mf;

class tst_categoriesfile : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void roundTripAndCount();
    void linesKeepTheirBytes();
    void missingFileIsCreatedEmpty();
    void failedSaveKeepsOldFile();
    void defaultsOrder();
};

void tst_categoriesfile::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("flat"); // name, dir, name, dir...
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("two-records") << QByteArray("Cosmic\r\n/p/cosmic\r\nMisc\r\n/p/misc\r\n")
                                 << QStringList{"Cosmic", "/p/cosmic", "Misc", "/p/misc"};
    // Lines pair up as name and directory; a name with no line after it is dropped, so three lines
    // give one category.
    QTest::newRow("odd-lines") << QByteArray("A\r\n/a\r\nB\r\n") << QStringList{"A", "/a"};
    // The empty third line counts as such a name and goes the same way.
    QTest::newRow("extra-empty-line") << QByteArray("A\r\n/a\r\n\r\n") << QStringList{"A", "/a"};
    // Empty lines keep their place in the pairs, so this is two categories, the second with an
    // empty directory.
    QTest::newRow("empty-values") << QByteArray("\r\n/a\r\nB\r\n\r\n") << QStringList{"", "/a", "B", ""};
    QTest::newRow("no-final-line-end") << QByteArray("A\r\n/a") << QStringList{"A", "/a"};
    QTest::newRow("lone-cr") << QByteArray("A\r/a\r") << QStringList{"A", "/a"};
    QTest::newRow("lf-only") << QByteArray("A\n/a\n") << QStringList{"A", "/a"};
    QTest::newRow("utf8-spaces") << QByteArray("Fj\xc3\xa4ll bilder\r\n/home/u/Bilder/fj\xc3\xa4ll x\r\n")
                                 << QStringList{QString::fromUtf8("Fj\xc3\xa4ll bilder"),
                                                QString::fromUtf8("/home/u/Bilder/fj\xc3\xa4ll x")};
}

void tst_categoriesfile::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, flat);
    const CategoryArray cats = parseCategories(bytes);
    QStringList got;
    for (const Category& c : cats)
        got << c.Name << c.Directory;
    QCOMPARE(got, flat);
}

void tst_categoriesfile::roundTripAndCount()
{
    test::Sandbox sb;
    const QString path = sb.filePath("categories.ini");
    // Holds two entries of one name, an empty one, and a fourth that a count of 3 must leave out.
    CategoryArray cats{{"Same", "/a"}, {"Same", "/b"}, {"", ""}, {"Beyond", "/c"}};
    QVERIFY(writeCategoriesFile(path, cats, 3));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("Same\r\n/a\r\nSame\r\n/b\r\n\r\n\r\n"));
    CategoryArray back;
    QVERIFY(readCategoriesFile(path, back));
    QCOMPARE(back, cats.mid(0, 3));
    // A count past the array writes what exists.
    QVERIFY(writeCategoriesFile(path, cats.mid(0, 1), 5));
    back.clear();
    QVERIFY(readCategoriesFile(path, back));
    QCOMPARE(back.size(), 1);
}

// Lines that are not UTF-8 (another system's code page, a stray byte) are read
// as the bytes they hold and written back unchanged.
void tst_categoriesfile::linesKeepTheirBytes()
{
    // The second name holds a stray byte followed by a correctly encoded U+FFFD, the character
    // decoders put in place of bad input, so the two must stay distinct. The directory after it
    // ends in a lead byte without its continuation.
    const QByteArray bytes("Bilder \xe9t\xe9\r\n/home/u/\xe9t\xe9\r\n"
                           "Mixed \xff\xef\xbf\xbd\r\n/p/cut\xc3\r\n"
                           "Fj\xc3\xa4ll\r\n/p/fj\xc3\xa4ll\r\n");
    const CategoryArray parsed = parseCategories(bytes);
    QCOMPARE(parsed.size(), 3);
    // Lines that cannot be decoded must not change how a correct one is read.
    QCOMPARE(parsed[2].Name, QString::fromUtf8("Fj\xc3\xa4ll"));
    QCOMPARE(serializeCategories(parsed, int(parsed.size())), bytes);

    test::Sandbox sb;
    const QString path = sb.writeBytes("categories.ini", bytes);
    CategoryArray read;
    QVERIFY(readCategoriesFile(path, read));
    QVERIFY(writeCategoriesFile(path, read, int(read.size())));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void tst_categoriesfile::missingFileIsCreatedEmpty()
{
    test::Sandbox sb;
    const QString path = sb.filePath("categories.ini");
    CategoryArray out;
    QVERIFY(readCategoriesFile(path, out));
    QVERIFY(out.isEmpty());
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).size(), 0);
}

void tst_categoriesfile::failedSaveKeepsOldFile()
{
    test::Sandbox sb;
    const QString dir = sb.makeDir("ro");
    const QString path = dir + "categories.ini";
    QVERIFY(writeCategoriesFile(path, {{"Keep", "/k"}}, 1));
    // A folder the user may not write to; permissions bind only an ordinary
    // user, so the save runs as one.
    QFile::setPermissions(sb.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    // No write bit for anyone: an ordinary user can reach the folder and list it but cannot create
    // or replace a file in it.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const int refused = test::asUnprivileged([&] {
        QString error;
        // The result comes back as a number: 0 only if the save failed and also gave an error
        // text.
        return !writeCategoriesFile(path, {{"New", "/n"}}, 1, &error) && !error.isEmpty() ? 0 : 1;
    });
    // Put back before the check, which may return early: deleting files from the folder needs
    // write permission.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(refused, 0);
    // A destination that is a folder fails for everyone, root included.
    QString error;
    QVERIFY(!writeCategoriesFile(dir, {{"New", "/n"}}, 1, &error));
    QVERIFY(!error.isEmpty());
    CategoryArray back;
    QVERIFY(readCategoriesFile(path, back));
    QCOMPARE(back, (CategoryArray{{"Keep", "/k"}}));
}

void tst_categoriesfile::defaultsOrder()
{
    const CategoryArray d = defaultCategories("/opt/mb/");
    QStringList names;
    for (const Category& c : d)
        names << c.Name;
    QCOMPARE(names, (QStringList{"Cosmic", "Misc", "Wood", "Stone", "Web Background"}));
    // The folder name web is not derived from the shown name, and the root's final slash is not
    // doubled.
    QCOMPARE(d[4].Directory, QString("/opt/mb/categories/web"));
}

QTEST_GUILESS_MAIN(tst_categoriesfile)
#include "tst_categoriesfile.moc"
