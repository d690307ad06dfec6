// The thumbnail build over a stand-in for the main window: what it asks of the
// window (rows, thumbnails, progress, the button pair, messages) for a folder
// of sound and damaged pictures and files that are no pictures at all.

#include "common/FakeWindow.h"
#include "common/TestDecoder.h"
#include "core/Errors.h"
#include "decoder/Decoder.h"
#include "thumbnails/ThumbnailBuilder.h"

#include <QTest>

using namespace mf;

namespace {

// A BMP whose pixel data is cut off after its headers.
QByteArray damagedBmp(test::Sandbox& sandbox)
{
    QFile f(sandbox.writePicture(QStringLiteral("whole.bmp"), QSize(20, 20), Qt::gray));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll().left(80);
    f.close();
    f.remove();
    return bytes;
}

} // namespace

class tst_thumbnailbuilder : public QObject {
    Q_OBJECT
private slots:
    void buildAsksTheWindow_data();
    void buildAsksTheWindow();
    void emptyFolderWarns();
};

void tst_thumbnailbuilder::buildAsksTheWindow_data()
{
    QTest::addColumn<QStringList>("files");    // "ok", "damaged", "text" (not a picture) in folder order
    QTest::addColumn<int>("thumbnails");       // pictures handed to the window
    QTest::addColumn<QList<int>>("numbers");   // each row's thumbnail number (0: none)
    QTest::addColumn<QStringList>("messages"); // "caption | text" of each message shown
    QTest::newRow("all sound") << QStringList{"ok", "ok", "ok"} << 3 << QList<int>{1, 2, 3} << QStringList{};
    QTest::newRow("a damaged one goes on")
        << QStringList{"ok", "damaged", "ok"} << 2 << QList<int>{1, 2, 3}
        << QStringList{QStringLiteral("Error: 50003 | damaged. File May Be Corrupt.")};
    QTest::newRow("a text file named .jpg is skipped and named at the end")
        << QStringList{"ok", "text", "ok"} << 2 << QList<int>{1, 0, 2}
        << QStringList{
               QStringLiteral("Error: 481 | No thumbnail could be made for this file:\nb.jpg (Invalid picture)")};
    QTest::newRow("several skipped: one message names them all")
        << QStringList{"text", "ok", "damaged", "text", "ok"} << 2 << QList<int>{0, 1, 2, 0, 3}
        << QStringList{QStringLiteral("Error: 50003 | damaged. File May Be Corrupt."),
                       QStringLiteral("Error: 481 | No thumbnail could be made for these files:\na.jpg (Invalid "
                                      "picture)\nd.jpg (Invalid picture)")};
}

void tst_thumbnailbuilder::buildAsksTheWindow()
{
    QFETCH(QStringList, files);
    QFETCH(int, thumbnails);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, messages);
    test::Sandbox sandbox;
    test::FakeWindow ctx;
    const QString dir = sandbox.makeDir(QStringLiteral("pics"));
    for (int i = 0; i < files.size(); ++i) {
        const QString name =
            QStringLiteral("pics/%1.%2").arg(QChar('a' + i)).arg(files[i] == QLatin1String("text") ? "jpg" : "bmp");
        if (files[i] == QLatin1String("ok"))
            sandbox.writePicture(name, QSize(40 + 10 * i, 30), Qt::red);
        else if (files[i] == QLatin1String("damaged"))
            sandbox.writeBytes(name, damagedBmp(sandbox));
        else
            sandbox.writeBytes(name, "some words, and no picture at all");
    }
    ctx.list(dir.endsWith('/') ? dir : dir + '/');
    ThumbnailBuilder builder(ctx, ctx, ctx, test::decoder());
    builder.setCacheRoot(QString()); // no shared cache: every picture decodes
    builder.setDecodeFunction([](const QString& path, const QSize& size) {
        DecodeResult r = test::decoder().decodeFit(path, size);
        if (isError(r) && errorOf(r).number == kDamagedPicture)
            return DecodeResult(Failure{kDamagedPicture, QStringLiteral("damaged")});
        return r;
    });
    builder.AddThumbnailsCommand();
    QVERIFY(QTest::qWaitFor([&] { return !builder.isRunning(); }, 20000));

    QCOMPARE(ctx.thumbnails.size(), thumbnails);
    for (const QImage& t : ctx.thumbnails)
        QVERIFY(!t.isNull());
    // Every file gets its row, in the folder's order, numbered by its place
    // among the files not skipped.
    QCOMPARE(ctx.thumbnailRows.size(), files.size());
    QList<int> shownNumbers;
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(ctx.thumbnailRows[i].file.name, ctx.rows[i]);
        shownNumbers << ctx.thumbnailRows[i].image;
    }
    QCOMPARE(shownNumbers, numbers);
    QCOMPARE(ctx.building, (QList<bool>{true, false}));
    QCOMPARE(ctx.progress.first, -1); // hidden again
    QCOMPARE(ctx.msgs.beeps, 1);      // a build that ends normally beeps
    QStringList shown;
    for (const auto& m : ctx.msgs.shown)
        shown << m.caption + QStringLiteral(" | ") + m.text;
    QCOMPARE(shown, messages);
}

void tst_thumbnailbuilder::emptyFolderWarns()
{
    test::Sandbox sandbox;
    test::FakeWindow ctx;
    ctx.list(sandbox.makeDir(QStringLiteral("empty")) + '/');
    ThumbnailBuilder builder(ctx, ctx, ctx, test::decoder());
    builder.AddThumbnailsCommand();
    QVERIFY(!builder.isRunning());
    QCOMPARE(ctx.msgs.shown.size(), 1);
    QCOMPARE(ctx.msgs.shown[0].text, QStringLiteral("No Files To Create Thumbnails For"));
    QVERIFY(ctx.building.isEmpty());
}

QTEST_MAIN(tst_thumbnailbuilder)
#include "tst_thumbnailbuilder.moc"
