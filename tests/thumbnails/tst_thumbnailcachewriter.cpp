// The thumbnail cache's writer thread: one entry for the links of one file,
// and thumbnails dropped rather than waited for when it falls behind.
#include "thumbnails/ThumbnailCacheWriter.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace mf;

namespace {

QImage picture(int side, QColor c)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct Folder {
    QTemporaryDir dir;
    QString root = dir.path() + "/thumbnails";
    std::shared_ptr<const ThumbnailCache> cache = std::make_shared<const ThumbnailCache>(root);

    QString write(const QString& name)
    {
        const QString path = dir.path() + '/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(name.toUtf8());
        return path;
    }
    bool link(const QString& from, const QString& name)
    {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(dir.path() + '/' + name).constData()) == 0;
    }
    ThumbnailCache::Source source(const QString& name) const
    {
        return *ThumbnailCache::describe(dir.path() + '/' + name);
    }
    bool hasEntry(const QString& name) const
    {
        const QByteArray md5 =
            QCryptographicHash::hash(ThumbnailCache::uriOf(dir.path() + '/' + name), QCryptographicHash::Md5).toHex();
        return QFile::exists(root + "/normal/" + md5 + ".png");
    }
};

} // namespace

class TestThumbnailCacheWriter : public QObject {
    Q_OBJECT
private slots:
    void linksGetOneEntry();
    void dropsWhenBehind();
};

// Names of one file make one entry in a build, even with several writer
// threads taking them at once; a copy (another inode) gets its own.
void TestThumbnailCacheWriter::linksGetOneEntry()
{
    Folder f;
    const QString a = f.write("a.jpg");
    QStringList links;
    for (int i = 0; i < 12; ++i) {
        links << QString("b%1.jpg").arg(i);
        QVERIFY(f.link(a, links.last()));
    }
    f.write("c.jpg");
    ThumbnailCacheWriter writer(qint64(64) << 20, 4);
    QVERIFY(writer.offer(f.cache, f.source("a.jpg"), picture(300, Qt::red), 100));
    for (const QString& name : std::as_const(links))
        QVERIFY(writer.offer(f.cache, f.source(name), picture(300, Qt::red), 100));
    QVERIFY(writer.offer(f.cache, f.source("c.jpg"), picture(300, Qt::red), 100));
    QTRY_VERIFY(writer.isIdle());
    int entries = f.hasEntry("a.jpg");
    for (const QString& name : std::as_const(links))
        entries += f.hasEntry(name);
    QCOMPARE(entries, 1);
    QVERIFY(f.hasEntry("c.jpg"));
    QCOMPARE(writer.linkedCount(), 12);
    QCOMPARE(writer.writtenCount(), 2);
    // Whichever name was written first holds the entry, and it reads back.
    const QStringList names = QStringList{"a.jpg"} + links;
    const auto holder = std::find_if(names.begin(), names.end(), [&](const QString& n) { return f.hasEntry(n); });
    QVERIFY(!f.cache->find(f.source(*holder), 100).isNull());
    QCOMPARE(writer.droppedCount(), 0);

    // A later build, into another cache, writes the link's file again.
    Folder other;
    other.link(a, "b.jpg");
    writer.forgetWritten();
    QVERIFY(writer.offer(other.cache, other.source("b.jpg"), picture(300, Qt::red), 100));
    QTRY_VERIFY(writer.isIdle());
    QVERIFY(other.hasEntry("b.jpg"));
}

// With room for one picture waiting, pictures offered faster than they are
// written are dropped at once; those taken are all written.
void TestThumbnailCacheWriter::dropsWhenBehind()
{
    Folder f;
    constexpr int kOffered = 40;
    const QImage big = picture(800, Qt::blue);
    ThumbnailCacheWriter writer(big.sizeInBytes());
    QList<ThumbnailCache::Source> sources;
    for (int i = 0; i < kOffered; ++i) {
        f.write(QString("p%1.jpg").arg(i));
        sources << f.source(QString("p%1.jpg").arg(i));
    }
    // Offered one after another at once: the writer scales and encodes one
    // in the time all are offered.
    int taken = 0;
    for (const ThumbnailCache::Source& source : std::as_const(sources))
        taken += writer.offer(f.cache, source, big, 100);
    QTRY_VERIFY(writer.isIdle());
    QVERIFY2(writer.droppedCount() > 0, "every picture was waited for");
    QCOMPARE(taken + writer.droppedCount(), kOffered);
    int written = 0;
    for (int i = 0; i < kOffered; ++i)
        written += f.hasEntry(QString("p%1.jpg").arg(i));
    QCOMPARE(written, taken);
    // Caught up, it takes pictures again: what was written no longer counts
    // as waiting, so ten offered at once that fill half its room are all taken.
    const int droppedBefore = writer.droppedCount();
    const QImage small = picture(800, Qt::green).scaled(800, 40);
    QVERIFY(small.sizeInBytes() * 10 <= big.sizeInBytes());
    for (int i = 0; i < 10; ++i) {
        f.write(QString("later%1.jpg").arg(i));
        QVERIFY(writer.offer(f.cache, f.source(QString("later%1.jpg").arg(i)), small, 100));
    }
    QTRY_VERIFY(writer.isIdle());
    QCOMPARE(writer.droppedCount(), droppedBefore);
}

QTEST_MAIN(TestThumbnailCacheWriter)
#include "tst_thumbnailcachewriter.moc"
