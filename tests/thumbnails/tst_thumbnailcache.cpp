// The shared thumbnail cache: names, validity, size classes, failures, a
// cache that cannot be written, entries other programs wrote, and entries and
// folders planted to turn the cache against the program.
#include "core/NativePath.h"
#include "decoder/local/DecodeBudget.h"
#include "thumbnails/ThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

using namespace mf;

namespace {

QImage picture(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The members are built in the order written: the temporary folder first, then a root path inside
// it, then the cache on that path. Moving `cache` above `root` would hand it a string not yet
// made. Nothing here creates the root folder, so tests that plant files in it call `mkpath` first.
struct Cache {
    QTemporaryDir dir;
    QString root = dir.path() + "/thumbnails";
    ThumbnailCache cache{root};

    // A file of `bytes` bytes whose modification time is `mtime`.
    ThumbnailCache::Source file(const QString& name, int bytes = 10, qint64 mtime = 1700000000)
    {
        // The file goes beside the cache root, not inside it, unless `name` leads there. Calling
        // this again with the same name overwrites the file, which is how tests get a changed
        // version under an unchanged path.
        const QString path = dir.path() + '/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(bytes, 'x'));
        f.close();
        // The time is set only after `close()`, because writing out the buffered bytes would move
        // it again. `utime` takes whole seconds, so the time is exactly the number passed in.
        utimbuf t{time_t(mtime), time_t(mtime)};
        ::utime(QFile::encodeName(path).constData(), &t);
        return *ThumbnailCache::describe(path);
    }
    // Only works out the path and touches nothing on disk. It builds the name here instead of
    // asking the cache, so a change in how the cache names its entries makes tests fail.
    QString entry(const char* folder, const ThumbnailCache::Source& s) const
    {
        return root + '/' + folder + '/' +
               QCryptographicHash::hash(ThumbnailCache::uriOf(s.path), QCryptographicHash::Md5).toHex() + ".png";
    }
};

// PNG stores numbers with the highest byte first: 13 becomes 00 00 00 0D. The explicit length of 4
// keeps the zero bytes, which would otherwise end the array early.
QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// A PNG chunk is length, type, data and CRC. The length counts the data alone while the CRC covers
// type and data, so 5 bytes of data give a length field of 5 and a chunk of 4 + 4 + 5 + 4 = 17
// bytes.
QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return be32(quint32(data.size())) + body +
           be32(quint32(::crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A text chunk of `type` as PNG writers make it: tEXt plain, zTXt deflated,
// iTXt with an empty language and translated key.
QByteArray textChunk(const QByteArray& type, const QByteArray& key, const QByteArray& value)
{
    if (type == "tEXt")
        return chunk(type, key + '\0' + value);
    // The first zero ends the key and the second is the compression method, 0 for deflate.
    if (type == "zTXt")
        return chunk(type, key + '\0' + '\0' + qCompress(value).mid(4)); // qCompress adds a length first
    // The four zeros after the key's own terminator are the compression flag, the compression
    // method, and the ends of the empty language and the empty translated key. They need the
    // explicit length, as a plain literal would stop at the first zero.
    return chunk(type, key + '\0' + QByteArray("\0\0\0\0", 4) + value);
}

// A PNG of `size` filled with `colour`, with `text` (its own chunks) placed
// after IHDR, or after the pixels when `late`.
QByteArray pngWith(QSize size, QColor colour, const QByteArray& text, bool late = false)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "png");
    // IEND has no data, so it takes 4 + 4 + 4 = 12 bytes at the end. The signature takes 8 bytes
    // and IHDR 4 + 4 + 13 + 4 = 25, so the first chunk after them starts at 33.
    const qsizetype at = late ? png.size() - 12 : 33; // before IEND, or after the signature and IHDR
    return png.left(at) + text + png.mid(at);
}

// Texts that match the file in address, time and size. A planted entry carrying them can't be
// turned down as belonging to another file, so a refusal must come from what the test changed.
QByteArray textFor(const ThumbnailCache::Source& s, const QByteArray& type = "tEXt")
{
    return textChunk(type, "Thumb::URI", ThumbnailCache::uriOf(s.path)) +
           textChunk(type, "Thumb::MTime", QByteArray::number(s.mtime)) +
           textChunk(type, "Thumb::Size", QByteArray::number(s.size));
}

// A short write counts as a failure too, so a test never goes on with a half-planted file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// fails when the file is gone.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Which file, and which version of it, a path names now.
QPair<quint64, qint64> identity(const QString& path)
{
    // Zeroed first, so a path that names nothing gives 0 and 0. `lstat` looks at a link itself,
    // not at its target.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The inode shows a file replaced by another, the time one rewritten in place. Seconds and
    // nanoseconds join into one number: 1700000000 s becomes 1.7e18, well within a qint64.
    return {quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QStringList allFiles(const QString& dir)
{
    QStringList out;
    // Hidden files are included so that a temporary left under a dotted name shows up, and System
    // adds entries such as FIFOs and broken links.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // The iterator promises no order, and callers compare two of these lists for equality.
    out.sort();
    return out;
}

} // namespace

// The slots ending in `_data` supply the rows for the test of the same name. The tests work in
// temporary folders of their own, so they leave the user's real thumbnail cache alone.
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
    void othersEntries_data();
    void othersEntries();
    void untrustedEntries_data();
    void untrustedEntries();
    void unsafeFolders_data();
    void unsafeFolders();
    void entriesDecodeUnderBudget();
};

void TestThumbnailCache::uriAsFileManagersMakeIt_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain") << QByteArray("sky.jpg");
    QTest::newRow("marks") << QByteArray("a b;#!$&'()*+,=:@[]~%.jpg");
    // The literal is split because the `e` is a hex digit too: joined on, it would be read as part
    // of the `\x9f` escape.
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
    // The temporary QFile creates an empty file and closes it at the end of the statement. `gio
    // info` needs a file that exists.
    QFile(path).open(QIODevice::WriteOnly);
    QProcess p;
    p.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::name"), path});
    QVERIFY(p.waitForFinished(10000));
    const QByteArray out = p.readAllStandardOutput();
    // The marker is 6 characters long, so `at` is where the address starts; it then runs to the
    // next newline.
    const qsizetype at = out.indexOf("\nuri: ") + 6;
    QCOMPARE(ThumbnailCache::uriOf(path), out.mid(at, out.indexOf('\n', at) - at));
    // The byte FF is not valid UTF-8. It must survive the trip through QString and come out as
    // %FF, not as the code for a replacement character.
    QCOMPARE(ThumbnailCache::uriOf(pathFromNative("/p/\xff.jpg")), QByteArray("file:///p/%FF.jpg"));
}

void TestThumbnailCache::validity_data()
{
    // `change` names what happens to the file or its entry between the store and the lookup.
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
    // Both files have 10 bytes and the same time, so the copied entry differs from a right one
    // only in the address recorded inside it. The name of the entry alone must not be enough.
    if (change == "uri") {
        const ThumbnailCache::Source other = c.file("b.jpg");
        QVERIFY(QFile::copy(c.entry("normal", s), c.entry("normal", other)));
        now = other;
    }
    if (change == "nosize") {
        // As a writer that leaves the optional size out makes it.
        const QImage img(c.entry("normal", s));
        // A new image has no texts, so copying just the address and the time leaves `Thumb::Size`
        // out.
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
    // The longer side is brought to 128: 400 x 300 becomes 128 x 96, though the list asked for
    // only 25.
    QTest::newRow("list size") << QSize(400, 300) << 25 << "normal" << QSize(128, 96);
    QTest::newRow("tall") << QSize(300, 600) << 100 << "normal" << QSize(64, 128);
    QTest::newRow("large list size") << QSize(1000, 500) << 200 << "large" << QSize(256, 128);
    // A picture smaller than its class is stored as it is, never enlarged.
    QTest::newRow("small picture kept") << QSize(40, 30) << 25 << "normal" << QSize(40, 30);
    // Each class's own side exactly, and one past it.
    QTest::newRow("128") << QSize(2000, 1000) << 128 << "normal" << QSize(128, 64);
    QTest::newRow("129") << QSize(2000, 1000) << 129 << "large" << QSize(256, 128);
    QTest::newRow("256") << QSize(2000, 1000) << 256 << "large" << QSize(256, 128);
    QTest::newRow("512") << QSize(2000, 1000) << 512 << "x-large" << QSize(512, 256);
    QTest::newRow("1024") << QSize(2000, 1000) << 1024 << "xx-large" << QSize(1024, 512);
}

void TestThumbnailCache::sizeClasses()
{
    QFETCH(QSize, picture);
    QFETCH(int, side);
    QFETCH(QString, folder);
    QFETCH(QSize, stored);
    Cache c;
    const ThumbnailCache::Source s = c.file("p.jpg");
    // The `::` is needed because the fetched column `picture` hides the function of that name.
    c.cache.store(s, ::picture(picture.width(), picture.height(), Qt::blue), side);
    const QString path = c.entry(folder.toLatin1(), s);
    QCOMPARE(QImage(path).size(), stored);
    // `find` gives back the image at its stored size, not scaled down to `side`.
    QCOMPARE(c.cache.find(s, side).size(), stored);
    // A larger list is not served from a smaller class.
    if (folder == "normal" && picture.width() > 256)
        QVERIFY(c.cache.find(s, 200).isNull());
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // Only the owner may read the entry, and below only the owner may enter its folder. The mask
    // drops the file type bits, which `st_mode` also holds.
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
    // Same path, so same address and same entry name; only the recorded time is 500 seconds
    // behind.
    const ThumbnailCache::Source now = c.file("a.jpg", 10, 1700000500);
    QVERIFY(c.cache.find(now, 25).isNull());
    c.cache.store(now, picture(200, 200, Qt::green), 25);
    const QImage found = c.cache.find(now, 25);
    // An exact match is possible because PNG loses nothing and scaling a single colour leaves it
    // unchanged.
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
    // The failure folder carries the program's version, joined in by the compiler from
    // `MF_VERSION`. The entry name is formed as for a thumbnail.
    QVERIFY(QFile::exists(c.root + "/fail/marrowfen-browser-" MF_VERSION "/" +
                          QCryptographicHash::hash(ThumbnailCache::uriOf(s.path), QCryptographicHash::Md5).toHex() +
                          ".png"));
    QVERIFY(c.cache.findFailure(s, &number, &description));
    QCOMPARE(number, 50003);
    QCOMPARE(description, QStringLiteral("The picture data is damaged"));
    // A recorded failure must not be mistaken for a thumbnail.
    QVERIFY(c.cache.find(s, 25).isNull());
    // Mended since: the failure no longer counts.
    const ThumbnailCache::Source mended = c.file("bad.jpg", 20, 1700000900);
    QVERIFY(!c.cache.findFailure(mended, &number, &description));
}

void TestThumbnailCache::cacheFolderItselfIsSkipped()
{
    Cache c;
    QVERIFY(QDir().mkpath(c.root + "/normal"));
    // The name leads into the cache's own folder, which has to exist already since QFile makes no
    // folders.
    const ThumbnailCache::Source inside = c.file("thumbnails/normal/x.png");
    c.cache.store(inside, picture(300, 300, Qt::red), 25);
    c.cache.storeFailure(inside, 481, QStringLiteral("Invalid picture"));
    // The file itself is the only thing there, so no thumbnail of a thumbnail was written.
    QCOMPARE(QDir(c.root + "/normal").entryList(QDir::Files | QDir::Hidden), QStringList{"x.png"});
    QVERIFY(!QDir(c.root + "/fail").exists());
}

void TestThumbnailCache::unwritableCacheIsHarmless()
{
    Cache c;
    {
        QFile blocker(c.root);
        // Opening for writing creates the file, and the end of the block closes it. No folder can
        // then be made under that name.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder goes
    }
    const ThumbnailCache::Source s = c.file("a.jpg");
    c.cache.store(s, picture(300, 300, Qt::red), 25);
    c.cache.storeFailure(s, 7, QStringLiteral("too large"));
    QVERIFY(c.cache.find(s, 25).isNull());
    int n = 0;
    QString d;
    QVERIFY(!c.cache.findFailure(s, &n, &d));
    // The blocking file was neither removed nor replaced by a folder.
    QCOMPARE(QFileInfo(c.root).isFile(), true);
}

void TestThumbnailCache::othersEntries_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("mtime"); // "*" is the file's own
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("valid");
    QTest::newRow("tEXt") << QByteArray("tEXt") << QByteArray("*") << false << true;
    QTest::newRow("zTXt, as Qt writes long texts") << QByteArray("zTXt") << QByteArray("*") << false << true;
    QTest::newRow("iTXt") << QByteArray("iTXt") << QByteArray("*") << false << true;
    QTest::newRow("text after the pixels") << QByteArray("tEXt") << QByteArray("*") << true << true;
    // The whole seconds equal the default time in `Cache::file`, so the fraction is ignored. In
    // the next row the whole seconds differ by one and the entry is refused.
    QTest::newRow("fractional time") << QByteArray("tEXt") << QByteArray("1700000000.670280") << false << true;
    QTest::newRow("time one second off") << QByteArray("tEXt") << QByteArray("1700000001.0") << false << false;
    QTest::newRow("time with junk") << QByteArray("tEXt") << QByteArray("1700000000x") << false << false;
    QTest::newRow("time not a number") << QByteArray("tEXt") << QByteArray(".5") << false << false;
}

// Entries any conforming writer makes are used as they are and never
// rewritten; ones that do not record the file are replaced.
void TestThumbnailCache::othersEntries()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, mtime);
    QFETCH(bool, late);
    QFETCH(bool, valid);
    Cache c;
    const ThumbnailCache::Source s = c.file("a.jpg");
    QVERIFY(QDir().mkpath(c.root + "/normal"));
    const QByteArray text = textChunk(type, "Thumb::URI", ThumbnailCache::uriOf(s.path)) +
                            textChunk(type, "Thumb::MTime", mtime == "*" ? QByteArray::number(s.mtime) : mtime);
    QVERIFY(writeFile(c.entry("normal", s), pngWith(QSize(128, 96), Qt::blue, text, late)));
    // Taken before the first lookup, so a rewrite by `find` would show as well as one by `store`.
    const auto before = identity(c.entry("normal", s));
    const QImage found = c.cache.find(s, 100);
    QCOMPARE(!found.isNull(), valid);
    if (valid)
        QCOMPARE(QColor(found.pixel(5, 5)), QColor(Qt::blue));
    c.cache.store(s, picture(400, 300, Qt::green), 100);
    // Checks both ways: a valid entry must be the same untouched file, and an invalid one must
    // have been replaced. The colour below agrees, blue for kept and green for new.
    QCOMPARE(identity(c.entry("normal", s)) == before, valid);
    QCOMPARE(QColor(c.cache.find(s, 100).pixel(5, 5)), QColor(valid ? Qt::blue : Qt::green));
}

void TestThumbnailCache::untrustedEntries_data()
{
    QTest::addColumn<QString>("plant");
    QTest::newRow("larger than its class") << "oversize";
    QTest::newRow("huge, for the largest class") << "huge";
    QTest::newRow("not a PNG") << "jpeg";
    QTest::newRow("damaged header") << "badcrc";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a user file") << "link";
}

// A planted entry that matches the file but is not a sound thumbnail of its
// class counts as absent: nothing of it is decoded, and the next store
// replaces it with the picture's own (a link is replaced, its target untouched).
void TestThumbnailCache::untrustedEntries()
{
    QFETCH(QString, plant);
    Cache c;
    const ThumbnailCache::Source s = c.file("a.jpg");
    const char* folder = plant == "huge" ? "xx-large" : "normal";
    const int side = plant == "huge" ? 1000 : 100;
    QVERIFY(QDir().mkpath(c.root + '/' + folder));
    const QString entry = c.entry(folder, s);
    const QString userFile = c.dir.path() + "/notes.png";
    const QByteArray userBytes = pngWith(QSize(100, 100), Qt::yellow, textFor(s));
    if (plant == "oversize") {
        // One pixel wider than the 128 the class allows.
        QVERIFY(writeFile(entry, pngWith(QSize(129, 40), Qt::yellow, textFor(s))));
    } else if (plant == "huge") {
        // A single colour packs into a small file, yet decoded at 4 bytes a pixel it takes 5600 x
        // 5600 x 4, about 125 million bytes.
        QVERIFY(writeFile(entry, pngWith(QSize(5600, 5600), Qt::yellow, textFor(s))));
    } else if (plant == "jpeg") {
        // The texts match the file and the size fits the class, so only the format is wrong.
        // Naming it in `save` overrides the `.png` suffix.
        QImage img = picture(100, 100, Qt::yellow);
        img.setText("Thumb::URI", ThumbnailCache::uriOf(s.path));
        img.setText("Thumb::MTime", QString::number(s.mtime));
        QVERIFY(img.save(entry, "jpeg"));
    } else if (plant == "badcrc") {
        QByteArray png = pngWith(QSize(100, 100), Qt::yellow, textFor(s));
        // The CRC starts at 8 (signature) + 4 (length) + 4 (type) + 13 (data) = 29. Flipping one
        // bit makes it wrong while the size in the header still reads 100 x 100.
        png[29] = char(png[29] ^ 1); // IHDR's CRC
        QVERIFY(writeFile(entry, png));
    } else if (plant == "fifo") {
        // Opening a FIFO to read normally waits for a writer, so a careless lookup would hang
        // here.
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    } else {
        // The target is a fitting thumbnail with matching texts, so being reached through a link
        // is the only reason to refuse it.
        QVERIFY(writeFile(userFile, userBytes));
        QVERIFY(QFile::link(userFile, entry));
    }
    QVERIFY(c.cache.find(s, side).isNull());
    c.cache.store(s, picture(2000, 1500, Qt::green), side);
    QVERIFY(!QFileInfo(entry).isSymLink());
    const QImage found = c.cache.find(s, side);
    QCOMPARE(QColor(found.pixel(5, 5)), QColor(Qt::green));
    // The source is larger than either class, so its longer side must come out at exactly the
    // class's side.
    QCOMPARE(qMax(found.width(), found.height()), ThumbnailCache::storedSide(side));
    if (plant == "link")
        QCOMPARE(readFile(userFile), userBytes);
}

void TestThumbnailCache::unsafeFolders_data()
{
    // Names starting with "class" spoil only the `normal` folder, the others the whole root. The
    // test relies on that prefix.
    QTest::addColumn<QString>("setup");
    QTest::newRow("cache folder writable by all") << "0777";
    QTest::newRow("cache folder writable by its group") << "0770";
    QTest::newRow("cache folder someone else's") << "owner";
    QTest::newRow("cache folder a link to a user folder") << "rootlink";
    QTest::newRow("size class folder a link to a user folder") << "classlink";
    QTest::newRow("size class folder writable by all") << "class0777";
}

// A cache folder that others could change, or a link that could send writes
// elsewhere, is not used at all: a valid entry in it is not read, and nothing
// is written in it or through it (an unsafe size class leaves the others usable).
void TestThumbnailCache::unsafeFolders()
{
    QFETCH(QString, setup);
    QTemporaryDir dir;
    const QString root = dir.path() + "/thumbnails";
    const QString user = dir.path() + "/Documents";
    // With the root or the class turned into a link, writes that followed it would land in this
    // folder.
    QVERIFY(QDir().mkpath(user + "/normal"));
    QVERIFY(QDir().mkpath(root + "/normal"));
    const QByteArray rootBytes = QFile::encodeName(root);
    if (setup == "0777" || setup == "0770") {
        // Set with `chmod` after the folder exists, because the umask would take bits away from a
        // mode given at creation.
        QCOMPARE(::chmod(rootBytes.constData(), setup == "0777" ? 0777 : 0770), 0);
    } else if (setup == "owner") {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        // Root can still read and write the folder after this, so only a check of its owner keeps
        // the cache out.
        QCOMPARE(::chown(rootBytes.constData(), 65534, 65534), 0);
    } else if (setup == "rootlink") {
        // A link cannot be made over an existing name, so the real folder goes first.
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QFile::link(user, root));
    } else if (setup == "classlink") {
        QVERIFY(QDir(root + "/normal").removeRecursively());
        QVERIFY(QFile::link(user + "/normal", root + "/normal"));
    } else {
        QCOMPARE(::chmod(QFile::encodeName(root + "/normal").constData(), 0777), 0);
    }
    const QString path = dir.path() + "/a.jpg";
    QVERIFY(writeFile(path, "x"));
    const ThumbnailCache::Source s = *ThumbnailCache::describe(path);
    const QString name =
        QCryptographicHash::hash(ThumbnailCache::uriOf(path), QCryptographicHash::Md5).toHex() + ".png";
    // A valid entry where the cache would read it.
    QVERIFY(writeFile(root + "/normal/" + name, pngWith(QSize(100, 100), Qt::yellow, textFor(s))));
    // Listed after planting the entry, since in the link cases the entry itself was written
    // through the link into this folder.
    const QStringList userBefore = allFiles(user);
    const QString refused = setup.startsWith("class") ? root + "/normal" : root;
    const QStringList refusedBefore = allFiles(refused);

    ThumbnailCache cache(root);
    QVERIFY(cache.find(s, 100).isNull());
    cache.store(s, picture(400, 300, Qt::green), 100);
    // Side 200 belongs to the `large` class, so this store tries a second folder under the same
    // root.
    cache.store(s, picture(400, 300, Qt::green), 200);
    cache.storeFailure(s, 50003, QStringLiteral("The picture data is damaged"));
    QCOMPARE(allFiles(user), userBefore);
    QCOMPARE(allFiles(refused), refusedBefore);
    int n = 0;
    QString d;
    // Failures are kept in a folder of their own under the root. With only `normal` spoiled the
    // record is stored and found; with the root refused there is none.
    QCOMPARE(cache.findFailure(s, &n, &d), setup.startsWith("class"));
}

// An entry is decoded only once its pixels fit in the decode budget that
// pictures share.
void TestThumbnailCache::entriesDecodeUnderBudget()
{
    Cache c;
    const ThumbnailCache::Source s = c.file("a.jpg");
    // Stored while the budget is still free, so that only the lookup below has to wait.
    c.cache.store(s, picture(400, 300, Qt::green), 100);
    DecodeBudget& budget = DecodeBudget::shared();
    // The budget is shared by the whole process. Starting from no waiters means the one counted
    // later is the reader.
    QCOMPARE(budget.waiting(), 0);
    auto held = std::make_unique<DecodeBudget::Reservation>(budget, qint64(1) << 62); // all of it
    // Atomic because one thread writes it while the other reads it. `found` is a plain image and
    // may be read only after `join()`.
    std::atomic<bool> done{false};
    QImage found;
    std::thread reader([&] {
        found = c.cache.find(s, 100);
        done = true;
    });
    // A failed check returns from the test at once, and destroying a thread not yet joined ends
    // the program. The guard frees the budget first, since joining a reader that still waits for
    // it would never return.
    auto finish = qScopeGuard([&] {
        held.reset();
        reader.join();
    });
    QVERIFY(QTest::qWaitFor([&] { return budget.waiting() == 1; }, 5000));
    QVERIFY(!done);
    // From here the steps are done by hand; without this the guard would join the thread a second
    // time, which throws.
    finish.dismiss();
    held.reset();
    reader.join();
    QCOMPARE(QColor(found.pixel(5, 5)), QColor(Qt::green));
}

// No display is needed, as QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
