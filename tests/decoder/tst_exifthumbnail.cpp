// A camera's embedded EXIF thumbnail stands for its picture only where it
// shows what a scaled decode of the picture shows; otherwise it is left alone.
#include "common/TestDecoder.h"
#include "decoder/Decoder.h"
#include "decoder/ExifThumbnail.h"

#include "common/CameraJpeg.h"
#include "common/TestSupport.h"

#include <QPainter>
#include <QTest>

using namespace mf;
using mf::test::CameraExif;

namespace {

// Four quadrants of their own colours, so any turn or mirror shows.
QImage quadrants(QSize size, QColor tl = Qt::red)
{
    // Integer halves put the odd pixel of an uneven side into the right and lower quadrants, so
    // the whole image is painted; 600 by 400 splits at 300 and 200.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    const int w = size.width() / 2, h = size.height() / 2;
    p.fillRect(0, 0, w, h, tl);
    p.fillRect(w, 0, size.width() - w, h, Qt::blue);
    p.fillRect(0, h, w, size.height() - h, Qt::darkGreen);
    p.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return img;
}

// Squeezes the image to 40 by 40 whatever its shape, so the quadrant centres lie at 10 and 30 on
// both axes and images of different sizes can be compared. The order is top left, top right,
// bottom left, bottom right.
QList<QColor> quadrantColours(const QImage& img)
{
    const QImage s = img.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {s.pixelColor(10, 10), s.pixelColor(30, 10), s.pixelColor(10, 30), s.pixelColor(30, 30)};
}

// Both lists must be equally long, as a's size drives the loop. The margin of 30 per channel
// absorbs JPEG loss and smoothing, while red and magenta still differ by 255 in blue.
bool near(const QList<QColor>& a, const QList<QColor>& b)
{
    for (int i = 0; i < a.size(); ++i)
        if (qAbs(a[i].red() - b[i].red()) > 30 || qAbs(a[i].green() - b[i].green()) > 30 ||
            qAbs(a[i].blue() - b[i].blue()) > 30)
            return false;
    return true;
}

} // namespace

// Each row describes one camera file. The test builds it, asks for its embedded thumbnail, and
// where one is expected compares it with a decode of the same file, so the decoder itself is the
// reference for turn and colours.
class TestExifThumbnail : public QObject {
    Q_OBJECT
private slots:
    void againstScaledDecode_data();
    void againstScaledDecode();
};

const QSize kPicture(600, 400);

void TestExifThumbnail::againstScaledDecode_data()
{
    QTest::addColumn<QSize>("thumbSize");
    QTest::addColumn<bool>("sameContent"); // false: an old thumbnail of another picture
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("taken"); // empty: not recorded
    QTest::addColumn<int>("cut");     // bytes cut off the thumbnail
    QTest::addColumn<bool>("damagedPicture");
    QTest::addColumn<QSize>("atLeast");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QByteArray>("ahead"); // segments before the EXIF block
    // A default QSize is invalid, which the test reads as leaving the recorded size out.
    const QSize none;
    QTest::newRow("the camera's own") << QSize(150, 100) << true << 1 << kPicture << 0 << false << QSize(90, 60) << true
                                      << QByteArray();
    QTest::newRow("no size recorded") << QSize(150, 100) << true << 1 << none << 0 << false << QSize(90, 60) << true
                                      << QByteArray();
    // The square minimum suits both outcomes: orientations 5 to 8 swap the sides, so 150 by 100
    // becomes 100 by 150, and both shapes exceed 60 by 60.
    for (int o = 2; o <= 8; ++o)
        QTest::addRow("orientation %d", o)
            << QSize(150, 100) << true << o << kPicture << 0 << false << QSize(60, 60) << true << QByteArray();
    // 600 by 400 fits into 160 by 120 as 160 by 106, which leaves black bands of 7 pixels above
    // and below.
    QTest::newRow("letterboxed to 4:3") << QSize(160, 120) << true << 1 << kPicture << 0 << false << QSize(90, 60)
                                        << false << QByteArray();
    QTest::newRow("smaller than the list's")
        << QSize(150, 100) << true << 1 << kPicture << 0 << false << QSize(200, 130) << false << QByteArray();
    // The recorded 1200 by 800 disagrees with the real 600 by 400, and the thumbnail's content
    // differs as well.
    QTest::newRow("picture resized since")
        << QSize(150, 100) << false << 1 << QSize(1200, 800) << 0 << false << QSize(90, 60) << false << QByteArray();
    QTest::newRow("thumbnail cut short") << QSize(150, 100) << true << 1 << kPicture << 400 << false << QSize(90, 60)
                                         << false << QByteArray();
    QTest::newRow("picture cut short") << QSize(150, 100) << true << 1 << kPicture << 0 << true << QSize(90, 60)
                                       << false << QByteArray();
    // Most pictures settle it in their first kilobytes; these need more.
    QTest::newRow("behind a 6 KB colour profile")
        << QSize(150, 100) << true << 1 << kPicture << 0 << false << QSize(90, 60) << true
        << test::jpegSegment(0xE2, "ICC_PROFILE", 6000);
    QTest::newRow("behind 5 KB of XMP") << QSize(150, 100) << true << 1 << kPicture << 0 << false << QSize(90, 60)
                                        << true << test::jpegSegment(0xE1, "http://ns.adobe.com/xap/1.0/", 5000);
}

void TestExifThumbnail::againstScaledDecode()
{
    QFETCH(QSize, thumbSize);
    QFETCH(bool, sameContent);
    QFETCH(int, orientation);
    QFETCH(QSize, taken);
    QFETCH(int, cut);
    QFETCH(bool, damagedPicture);
    QFETCH(QSize, atLeast);
    QFETCH(bool, used);
    QFETCH(QByteArray, ahead);
    test::Sandbox sandbox;
    const QImage picture = quadrants(kPicture);
    CameraExif exif;
    // A 4:3 thumbnail of a 3:2 picture has bands above and below, as cameras make them.
    exif.thumbnail = QImage(thumbSize, QImage::Format_RGB32);
    exif.thumbnail.fill(Qt::black);
    {
        // The other picture is turned by half as well as recoloured: its top left is yellow and
        // its magenta lies at the bottom right.
        const QImage content = sameContent ? picture : quadrants(kPicture, Qt::magenta).mirrored(true, true);
        const QSize fit = kPicture.scaled(thumbSize, Qt::KeepAspectRatio);
        // The braces end the painter before the thumbnail is handed on for encoding.
        QPainter p(&exif.thumbnail);
        p.drawImage(QRect(QPoint(0, (thumbSize.height() - fit.height()) / 2), fit), content);
    }
    exif.orientation = orientation;
    if (taken.isValid())
        exif.taken = taken;
    exif.cutThumbnailBytes = cut;
    exif.ahead = ahead;
    QByteArray bytes = test::cameraJpeg(picture, exif);
    // Loses the last third of the file, while the EXIF block near its start stays.
    if (damagedPicture)
        bytes.chop(bytes.size() / 3);
    const QString path = sandbox.writeBytes(QStringLiteral("camera.jpg"), bytes);

    const std::optional<QImage> embedded = EmbeddedThumbnail(test::decoder(), path, atLeast);
    QCOMPARE(embedded.has_value(), used);
    // Where no thumbnail is expected there is nothing to compare, and reading the empty optional
    // below would be undefined.
    if (!used)
        return;
    const DecodeResult decoded = test::decoder().decode(path, QSize());
    QVERIFY(!isError(decoded));
    const QImage& full = pictureOf(decoded).image();
    // Turned as the decoder turns the picture, with the same proportions.
    QCOMPARE(embedded->width() > embedded->height(), full.width() > full.height());
    QVERIFY(embedded->width() >= atLeast.width() && embedded->height() >= atLeast.height());
    // The proportions alone would miss a half turn or a mirror; the colours by position catch
    // both, for instance red against yellow at the top left.
    QVERIFY2(near(quadrantColours(*embedded), quadrantColours(full)), "the thumbnail shows another picture");
}

QTEST_MAIN(TestExifThumbnail)
#include "tst_exifthumbnail.moc"
