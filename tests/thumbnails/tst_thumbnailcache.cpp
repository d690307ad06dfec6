// The shared thumbnail cache: names, validity, size classes, failures, and a
// cache that cannot be written.
#include "core/NativePath.h"
#include "thumbnails/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace mf;

namespace {

QImage picture(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct Cache {
    QTemporaryDir dir;
    QString root = dir.path() + "/thumbnails";
    ThumbnailCache cache{root};

    // A file of `bytes` bytes whose modification time is `mtime`.
    ThumbnailCache::Source file(const QString& name, int bytes = 10, qint64 mtime = 1700000000)
    {
        const QString path = dir.path() + '/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        f.close();
        utimbuf t{time_t(mtime), time_t(mtime)};
        ::utime(QFile::encodeName(path).constData(), &t);
        return *ThumbnailCache::describe(path);
    }
    QString entry(const char* folder, const ThumbnailCache::Source& s) const
    {
        return root + '/' + folder + '/' +
               QCryptographicHash::hash(ThumbnailCache::uriOf(s.path), QCryptographicHash::Md5).toHex() + ".png";
    }
};

} // namespace

class TestThumbnailCache : public QObject {
    Q_OBJECT
private slots:
    void uriAsFileManagersMakeIt_data();
    void uriAsFileManagersMakeIt();
    void validity_data();
    void validity();
    void sizeClasses_data();
    void sizeClasses();
    void staleEntryIsReplaced();
    void failuresAreHonoured();
    void cacheFolderItselfIsSkipped();
    void unwritableCacheIsHarmless();
};

void TestThumbnailCache::uriAsFileManagersMakeIt_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("sky.jpg");
    QTest::newRow("marks") << QByteArray("a b;#!$&'()*+,=:@[]~%.jpg");
    QTest::newRow("umlaut") << QByteArray("Gr\xc3\xbc\xc3\x9f"
                                          "e.jpg");
}

// The cache file's name is the MD5 of the URI: it must be the URI GLib makes,
// or file managers and this program never find each other's thumbnails.
void TestThumbnailCache::uriAsFileManagersMakeIt()
{
    QFETCH(QByteArray, name);
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QVERIFY2(!gio.isEmpty(), "gio is missing: scripts/setup installs libglib2.0-bin");
    QTemporaryDir dir;
    const QString path = dir.path() + '/' + QString::fromUtf8(name);
    QFile(path).open(QIODevice::WriteOnly);
    QProcess p;
    p.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), path});
    QVERIFY(p.waitForFinished(10000));
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype at = out.indexOf("\nuri: ") + 6;
    QCOMPARE(ThumbnailCache::uriOf(path), out.mid(at, out.indexOf('\n', at) - at));
    QCOMPARE(ThumbnailCache::uriOf(pathFromNative("/p/\xff.jpg")), QByteArray("file:///p/%FF.jpg"));
}

void TestThumbnailCache::validity_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");
    QTest::newRow("unchanged") << "" << true;
    QTest::newRow("touched") << "mtime" << false;
    QTest::newRow("same time, other size") << "size" << false;
    QTest::newRow("another file's entry") << "uri" << false;
    QTest::newRow("entry without a size") << "nosize" << true;
}

void TestThumbnailCache::validity()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);
    Cache c;
    const ThumbnailCache::Source s = c.file("a.jpg");
    c.cache.store(s, picture(400, 300, Qt::red), 25);
    QVERIFY(QFile::exists(c.entry("normal", s)));
    ThumbnailCache::Source now = s;
    if (change == "mtime")
        now = c.file("a.jpg", 10, 1700000001);
    else if (change == "size")
        now = c.file("a.jpg", 11);
    if (change == "uri") {
        const ThumbnailCache::Source other = c.file("b.jpg");
        QVERIFY(QFile::copy(c.entry("normal", s), c.entry("normal", other)));
        now = other;
    }
    if (change == "nosize") {
        // As a writer that leaves the optional size out makes it.
        const QImage img(c.entry("normal", s));
        QImage bare(img.size(), QImage::Format_RGB32);
        bare.fill(Qt::red);
        bare.setText("Thumb::URI", img.text("Thumb::URI"));
        bare.setText("Thumb::MTime", img.text("Thumb::MTime"));
        QVERIFY(QFile::remove(c.entry("normal", s)));
        QVERIFY(bare.save(c.entry("normal", s), "png"));
    }
    QCOMPARE(!c.cache.find(now, 25).isNull(), valid);
}

void TestThumbnailCache::sizeClasses_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QSize>("stored");
    QTest::newRow("list size") << QSize(400, 300) << 25 << "normal" << QSize(128, 96);
    QTest::newRow("tall") << QSize(300, 600) << 100 << "normal" << QSize(64, 128);
    QTest::newRow("large list size") << QSize(1000, 500) << 200 << "large" << QSize(256, 128);
    QTest::newRow("small picture kept") << QSize(40, 30) << 25 << "normal" << QSize(40, 30);
}

void TestThumbnailCache::sizeClasses()
{
    QFETCH(QSize, picture);
    QFETCH(int, side);
    QFETCH(QString, folder);
    QFETCH(QSize, stored);
    Cache c;
    const ThumbnailCache::Source s = c.file("p.jpg");
    c.cache.store(s, ::picture(picture.width(), picture.height(), Qt::blue), side);
    const QString path = c.entry(folder.toLatin1(), s);
    QCOMPARE(QImage(path).size(), stored);
    QCOMPARE(c.cache.find(s, side).size(), stored);
    // A larger list is not served from a smaller class.
    if (folder == "normal" && picture.width() > 256)
        QVERIFY(c.cache.find(s, 200).isNull());
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QVERIFY(::stat(QFile::encodeName(c.root + '/' + folder).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QCOMPARE(QDir(c.root + '/' + folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

void TestThumbnailCache::staleEntryIsReplaced()
{
    Cache c;
    const ThumbnailCache::Source old = c.file("a.jpg");
    c.cache.store(old, picture(200, 200, Qt::red), 25);
    const ThumbnailCache::Source now = c.file("a.jpg", 10, 1700000500);
    QVERIFY(c.cache.find(now, 25).isNull());
    c.cache.store(now, picture(200, 200, Qt::green), 25);
    const QImage found = c.cache.find(now, 25);
    QCOMPARE(QColor(found.pixel(5, 5)), QColor(Qt::green));
}

void TestThumbnailCache::failuresAreHonoured()
{
    Cache c;
    const ThumbnailCache::Source s = c.file("bad.jpg");
    int number = 0;
    QString description;
    QVERIFY(!c.cache.findFailure(s, &number, &description));
    c.cache.storeFailure(s, 50003, QStringLiteral("The picture data is damaged"));
    QVERIFY(QFile::exists(c.root + "/fail/marrowfen-browser-" MF_VERSION "/" +
                          QCryptographicHash::hash(ThumbnailCache::uriOf(s.path), QCryptographicHash::Md5).toHex() +
                          ".png"));
    QVERIFY(c.cache.findFailure(s, &number, &description));
    QCOMPARE(number, 50003);
    QCOMPARE(description, QStringLiteral("The picture data is damaged"));
    QVERIFY(c.cache.find(s, 25).isNull());
    // Mended since: the failure no longer counts.
    const ThumbnailCache::Source mended = c.file("bad.jpg", 20, 1700000900);
    QVERIFY(!c.cache.findFailure(mended, &number, &description));
}

void TestThumbnailCache::cacheFolderItselfIsSkipped()
{
    Cache c;
    QVERIFY(QDir().mkpath(c.root + "/normal"));
    const ThumbnailCache::Source inside = c.file("thumbnails/normal/x.png");
    c.cache.store(inside, picture(300, 300, Qt::red), 25);
    c.cache.storeFailure(inside, 481, QStringLiteral("Invalid picture"));
    QCOMPARE(QDir(c.root + "/normal").entryList(QDir::Files | QDir::Hidden), QStringList{"x.png"});
    QVERIFY(!QDir(c.root + "/fail").exists());
}

void TestThumbnailCache::unwritableCacheIsHarmless()
{
    Cache c;
    {
        QFile blocker(c.root);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder goes
    }
    const ThumbnailCache::Source s = c.file("a.jpg");
    c.cache.store(s, picture(300, 300, Qt::red), 25);
    c.cache.storeFailure(s, 7, QStringLiteral("too large"));
    QVERIFY(c.cache.find(s, 25).isNull());
    int n = 0;
    QString d;
    QVERIFY(!c.cache.findFailure(s, &n, &d));
    QCOMPARE(QFileInfo(c.root).isFile(), true);
}

QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
