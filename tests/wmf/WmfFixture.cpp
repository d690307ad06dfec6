/*
 * Builds Windows metafiles in memory for tests, byte by byte in little-endian order.
 * WmfWriter::record appends records and tracks the longest, and finish then wraps them in the
 * headers, whose sizes depend on all records. WmfFixture::bytes uses both to draw a small scene of
 * shapes, text and a bitmap.
 */
#include "WmfFixture.h"

#include <QtEndian>

namespace mf::test {

namespace {

QByteArray le16(int v)
{
    // Negative values wrap to two's complement: -20 becomes 0xFFEC, stored as EC FF.
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

QByteArray words(std::initializer_list<int> vs)
{
    QByteArray b;
    for (int v : vs)
        b += le16(v);
    return b;
}

quint32 colorRef(QColor c)
{
    // Red takes the low byte, so pure blue gives 0x00FF0000; alpha is dropped.
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace

QByteArray wmfWords(std::initializer_list<int> values)
{
    return words(values);
}

QByteArray wmfColor(QColor c)
{
    return le32(colorRef(c));
}

void WmfWriter::record(int function, const QByteArray& params)
{
    Q_ASSERT(params.size() % 2 == 0);
    // Sizes count 16-bit words, including three for the size and function fields: 4 parameter
    // bytes give 5.
    const int wordsInRecord = 3 + int(params.size() / 2);
    records_ += le32(quint32(wordsInRecord));
    records_ += le16(function);
    records_ += params;
    maxRecordWords_ = std::max(maxRecordWords_, wordsInRecord);
}

QByteArray WmfWriter::finish(QRect frame, int unitsPerInch, int objects)
{
    // Working on a copy keeps the end record out of records_.
    QByteArray body = records_;
    body += le32(3) + le16(0); // end of file
    QByteArray out;
    if (!frame.isEmpty()) {
        // QRect's right() and bottom() are inclusive, hence the + 1: width 200 from 0 stores 200.
        QByteArray p = le32(0x9AC6CDD7) + le16(0) + le16(frame.left()) + le16(frame.top()) + le16(frame.right() + 1) +
                       le16(frame.bottom() + 1) + le16(unitsPerInch) + le32(0);
        // The checksum XORs the ten words before it.
        quint16 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum ^= qFromLittleEndian<quint16>(p.constData() + i);
        out += p + le16(sum);
    }
    // Counts the 18-byte header and the body, but not the optional 22-byte placeable header.
    const quint32 totalWords = quint32((18 + body.size()) / 2);
    out += words({1, 9, 0x0300}) + le32(totalWords) + le16(objects) + le32(quint32(maxRecordWords_)) + le16(0);
    out += body;
    return out;
}

QByteArray WmfFixture::bytes()
{
    WmfWriter w;
    w.record(0x020B, words({0, 0}));          // SETWINDOWORG y, x
    w.record(0x020C, words({height, width})); // SETWINDOWEXT y, x
    w.record(0x0102, words({1}));             // SETBKMODE transparent

    // Object 0: red brush; object 1: black pen.
    w.record(0x02FC, le16(0) + le32(colorRef(Qt::red)) + le16(0));
    // Selects by creation order, as no object is ever deleted; finish must get the final count, 4.
    w.record(0x012D, words({0}));
    w.record(0x02FA, le16(0) + le16(1) + le16(0) + le32(colorRef(Qt::black)));
    w.record(0x012D, words({1}));
    w.record(0x0418, words({70, 90, 10, 10})); // ELLIPSE bottom, right, top, left

    // Object 2: blue brush for the triangle.
    w.record(0x02FC, le16(0) + le32(colorRef(Qt::blue)) + le16(0));
    w.record(0x012D, words({2}));
    w.record(0x0324, words({3, 110, 70, 190, 70, 150, 10})); // POLYGON

    // Object 3: a 20-unit font, then the text.
    QByteArray font = words({-20, 0, 0, 0, 400});
    // The explicit length keeps the zeros, which would otherwise end the string at once.
    font += QByteArray("\0\0\0\0\0\0\0\0", 8); // italic .. pitch and family
    QByteArray face("Arial");
    face.resize(32, '\0');
    font += face;
    w.record(0x02FB, font);
    w.record(0x012D, words({3}));
    w.record(0x0209, le32(colorRef(Qt::black))); // SETTEXTCOLOR
    // Six characters need no padding; an odd length would trip the assertion in record.
    QByteArray text("Hi WMF");
    w.record(0x0521, le16(int(text.size())) + text + words({100, 10})); // TEXTOUT count, text, y, x

    // STRETCHDIB: 4 x 4, 24 bits, all green, onto (120,100) 60 x 40.
    QByteArray dib = le32(40) + le32(4) + le32(4) + le16(1) + le16(24) + le32(0) + le32(48) + le32(2835) + le32(2835) +
                     le32(0) + le32(0);
    // Each row takes 4 * 3 = 12 bytes, already a multiple of four, so rows need no padding and
    // total 48.
    for (int i = 0; i < 16; ++i)
        dib += QByteArray("\x00\xff\x00", 3); // blue, green, red
    w.record(0x0F43, le32(0x00CC0020) + words({0, 4, 4, 0, 0, 40, 60, 100, 120}) + dib);

    return w.finish(QRect(0, 0, width, height), 96, 4);
}

} // namespace mf::test
