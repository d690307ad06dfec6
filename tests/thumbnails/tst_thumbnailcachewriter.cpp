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

// With writers fallen behind (held) and room for a few entries waiting, the
// pictures offered past that room are dropped at once; those taken are all
// written. Caught up, it takes entries again: what was written no longer
// counts as waiting.
void TestThumbnailCacheWriter::dropsWhenBehind()
{
    Folder f;
    constexpr int kOffered = 40;
    const QImage big = picture(800, Qt::blue);
    const auto made = [&f](const QString& name) {
        f.write(name);
        return f.source(name);
    };
    const qint64 entry = f.cache->prepare(made("probe.jpg"), big, 100)->png.size();
    ThumbnailCacheWriter writer(entry * 7 / 2);
    writer.holdWrites(true);
    int taken = 0;
    for (int i = 0; i < kOffered; ++i)
        taken += writer.offer(f.cache, made(QString("p%1.jpg").arg(i)), big, 100);
    QVERIFY2(writer.droppedCount() > 0, "every picture was waited for");
    QVERIFY(taken >= 3);
    QCOMPARE(taken + writer.droppedCount(), kOffered);
    writer.holdWrites(false);
    QTRY_VERIFY(writer.isIdle());
    int written = 0;
    for (int i = 0; i < kOffered; ++i)
        written += f.hasEntry(QString("p%1.jpg").arg(i));
    QCOMPARE(written, taken);

    const int droppedBefore = writer.droppedCount();
    writer.holdWrites(true);
    for (int i = 0; i < 3; ++i)
        QVERIFY(writer.offer(f.cache, made(QString("later%1.jpg").arg(i)), big, 100));
    QCOMPARE(writer.droppedCount(), droppedBefore);
    writer.holdWrites(false);
    QTRY_VERIFY(writer.isIdle());
}

QTEST_MAIN(TestThumbnailCacheWriter)
#include "tst_thumbnailcachewriter.moc"
