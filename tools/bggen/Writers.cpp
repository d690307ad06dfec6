/*
 * Builds GIF, ICO and Windows metafile data byte by byte in memory and saves it to disk. The GIF
 * and ICO encoders each turn their images into a finished byte array in one call. The metafile
 * recorder keeps state instead: drawing calls append records to one buffer while object slots and
 * the largest record size are tracked beside it, and the headers that depend on them are put in
 * front only when the bytes are asked for. Pens and brushes must be set before the shapes meant to
 * use them, since records play back in order.
 */
#include "Writers.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace {

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// Replaces an existing file. False when the file cannot be opened or the write accepts fewer bytes
// than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// LSB-first bit packer for GIF's LZW codes.
struct BitWriter {
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Places the code above the bits still waiting, then sends out whole bytes. At most 7 bits
    // wait between calls and codes have at most 12, so 32 bits are ample. For example, 256 in 9
    // bits sends 00 and leaves a single 1 bit; 5 in 9 bits then makes 11 in 10 bits, which sends
    // 0B and leaves two zero bits.
    void put(quint32 code, int size)
    {
        acc |= code << bits;
        bits += size;
        while (bits >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Sends the last partial byte, padded with zero bits at the top. Needed once after the final
    // code, or its upper bits would be lost.
    void flush()
    {
        if (bits > 0)
            data.append(char(acc & 0xff));
        acc = 0;
        bits = 0;
    }
};

} // namespace

// Expects an image with one byte per pixel, as each scan line byte is taken directly as a palette
// index. Width and height must fit in 16 bits.
QByteArray encodeGif(const QImage& indexed)
{
    const int w = indexed.width(), h = indexed.height();
    QByteArray out("GIF89a");
    put16(out, quint16(w));
    put16(out, quint16(h));
    out.append(char(0xF7)); // global colour table of 256 entries, 8 bits per primary
    out.append(char(0));
    out.append(char(0));
    const QVector<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        // The flags above promise 256 entries, so a shorter palette is filled up with black to
        // keep the following blocks at the right offset.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(w));
    put16(out, quint16(h));
    out.append(char(0));
    const int minCodeSize = 8;
    out.append(char(minCodeSize));

    // LZW: a code tree of up to 4096 entries, cleared when it is full.
    const quint32 clearCode = 1u << minCodeSize;
    // Indexed by prefix code * 256 + next byte, giving the code of the longer string. Zero can
    // mean "no such string" because added codes start at 258, after the clear code 256 and the end
    // code 257.
    std::vector<quint16> next(4096 * 256, 0);
    BitWriter bw;
    quint32 codeSize = minCodeSize + 1;
    quint32 maxCode = clearCode + 1;
    bw.put(clearCode, int(codeSize));
    // The code of the string matched so far, or -1 before the first pixel. Three pixels of value 7
    // run like this: the first sets it to 7, the second writes 7 and adds 258 for "7 7", the third
    // extends the match to 258, which is written after the loop.
    int cur = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar v = line[x];
            if (cur < 0) {
                cur = v;
            } else if (next[size_t(cur) * 256 + v]) {
                cur = next[size_t(cur) * 256 + v];
            } else {
                bw.put(quint32(cur), int(codeSize));
                next[size_t(cur) * 256 + v] = quint16(++maxCode);
                // The reader adds each string one code later than this side does, so the width
                // grows when code 512 is added, not 511. Changing the comparison would put the two
                // out of step.
                if (maxCode >= (1u << codeSize))
                    ++codeSize;
                // Codes may not exceed 12 bits. The clear code still goes out at the current
                // width; only then do table, width and counter return to their starting values
                // together.
                if (maxCode == 4095) {
                    bw.put(clearCode, int(codeSize));
                    std::fill(next.begin(), next.end(), 0);
                    codeSize = minCodeSize + 1;
                    maxCode = clearCode + 1;
                }
                cur = v;
            }
        }
    }
    bw.put(quint32(cur), int(codeSize));
    bw.put(clearCode, int(codeSize));
    // The clear code just written puts the reader back to 9-bit codes, so the end code uses that
    // width, not codeSize.
    bw.put(clearCode + 1, minCodeSize + 1);
    bw.flush();
    // Image data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become
    // 255, 255 and 90. A zero length ends the list.
    for (qsizetype i = 0; i < bw.data.size(); i += 255) {
        const int n = int(qMin<qsizetype>(255, bw.data.size() - i));
        out.append(char(n));
        out.append(bw.data.mid(i, n));
    }
    out.append(char(0));
    out.append(';');
    return out;
}

bool writeGif(const QString& path, const QImage& indexed)
{
    return writeFile(path, encodeGif(indexed));
}

QByteArray encodeIco(const QList<QImage>& images)
{
    QByteArray dir, body;
    put16(dir, 0);
    put16(dir, 1);
    put16(dir, quint16(images.size()));
    // Picture data starts after the 6-byte header and one 16-byte entry per image, so with two
    // images the first lies at 38.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const QImage& source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        QByteArray dib;
        // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
        put32(dib, 40);
        put32(dib, quint32(w));
        put32(dib, quint32(h * 2));
        put16(dib, 1);
        put16(dib, 32);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                dib.append(char(qBlue(line[x])));
                dib.append(char(qGreen(line[x])));
                dib.append(char(qRed(line[x])));
                dib.append(char(qAlpha(line[x])));
            }
        }
        // AND mask: 1 bit per pixel, rows padded to 32 bits; set where transparent.
        const int maskStride = ((w + 31) / 32) * 4;
        // Bottom row first, like the colour rows. Pixel 10 lands in byte 1 as 0x20, and a 48-pixel
        // row takes 8 bytes.
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, 0);
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) < 128)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            dib.append(row);
        }
        // The size fields are single bytes, in which 0 stands for 256.
        dir.append(char(w >= 256 ? 0 : w));
        dir.append(char(h >= 256 ? 0 : h));
        dir.append(char(0));
        dir.append(char(0));
        put16(dir, 1);
        put16(dir, 32);
        put32(dir, quint32(dib.size()));
        put32(dir, offset);
        offset += quint32(dib.size());
        body.append(dib);
    }
    return dir + body;
}

bool writeIco(const QString& path, const QList<QImage>& images)
{
    return writeFile(path, encodeIco(images));
}

// ---- Windows metafile ---------------------------------------------------------

namespace {
enum : quint16 {
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetBkMode = 0x0102,
    kSetPolyFillMode = 0x0106,
    kCreateBrush = 0x02FC,
    kCreatePen = 0x02FA,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kRectangle = 0x041B,
    kEllipse = 0x0418,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kEof = 0x0000,
};

// Red is the lowest byte and the low word comes first: red 0x11, green 0x22, blue 0x33 gives the
// words 0x2211 and 0x0033.
QVector<qint16> colorRef(QColor c)
{
    const quint32 ref = quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    return {qint16(ref & 0xffff), qint16(ref >> 16)};
}
} // namespace

WmfRecorder::WmfRecorder(int width, int height, int unitsPerInch)
    : width_(width), height_(height), unitsPerInch_(unitsPerInch)
{
    record(kSetWindowOrg, {0, 0});                            // y, x
    record(kSetWindowExt, {qint16(height_), qint16(width_)}); // y, x
    record(kSetBkMode, {1});                                  // transparent
    record(kSetPolyFillMode, {2});                            // winding
}

void WmfRecorder::record(quint16 function, const QVector<qint16>& params)
{
    // Sizes count 16-bit words: two for the size itself, one for the function, then the
    // parameters.
    const quint32 words = 3 + quint32(params.size());
    put32(records_, words);
    put16(records_, function);
    for (qint16 p : params)
        put16(records_, quint16(p));
    maxRecordWords_ = qMax(maxRecordWords_, words);
}

// Takes the lowest free slot, as a metafile player does when it meets a create record. No record
// stores the number, so this must be called exactly once per create record, in the same order. The
// list never shrinks, so its length is the peak number of objects, which the header needs.
int WmfRecorder::createObject()
{
    for (int i = 0; i < slots_.size(); ++i)
        if (!slots_[i]) {
            slots_[i] = true;
            return i;
        }
    slots_.append(true);
    return int(slots_.size()) - 1;
}

void WmfRecorder::deleteObject(int slot)
{
    // A negative slot means there is no earlier object to delete.
    if (slot < 0)
        return;
    record(kDeleteObject, {qint16(slot)});
    slots_[slot] = false;
}

void WmfRecorder::setBrush(QColor color)
{
    // The new brush is made and selected before the old one is deleted, so the
    // device context never holds a deleted object.
    QVector<qint16> p{0}; // BS_SOLID
    p += colorRef(color);
    p += 0; // hatch
    record(kCreateBrush, p);
    // With brushes alone, the first gets slot 0, the second gets 1 and frees 0, and the third gets
    // 0 again.
    const int slot = createObject();
    record(kSelectObject, {qint16(slot)});
    deleteObject(brush_);
    brush_ = slot;
}

void WmfRecorder::setNullBrush()
{
    QVector<qint16> p{1, 0, 0, 0}; // BS_NULL
    record(kCreateBrush, p);
    const int slot = createObject();
    record(kSelectObject, {qint16(slot)});
    deleteObject(brush_);
    brush_ = slot;
}

void WmfRecorder::setPen(QColor color, int width)
{
    QVector<qint16> p{0, qint16(width), 0}; // PS_SOLID, width as a point
    p += colorRef(color);
    record(kCreatePen, p);
    const int slot = createObject();
    record(kSelectObject, {qint16(slot)});
    deleteObject(pen_);
    pen_ = slot;
}

void WmfRecorder::setNullPen()
{
    QVector<qint16> p{5, 0, 0, 0, 0}; // PS_NULL
    record(kCreatePen, p);
    const int slot = createObject();
    record(kSelectObject, {qint16(slot)});
    deleteObject(pen_);
    pen_ = slot;
}

void WmfRecorder::rectangle(const QRect& r)
{
    // Parameters run bottom, right, top, left. QRect's bottom and right are the last pixels
    // inside, hence the + 1: a rectangle at 10,20 sized 30 by 40 gives 60, 40, 20, 10.
    record(kRectangle, {qint16(r.bottom() + 1), qint16(r.right() + 1), qint16(r.top()), qint16(r.left())});
}

void WmfRecorder::ellipse(const QRect& r)
{
    record(kEllipse, {qint16(r.bottom() + 1), qint16(r.right() + 1), qint16(r.top()), qint16(r.left())});
}

void WmfRecorder::polygon(const QVector<QPoint>& points)
{
    // The point count comes first, then x before y, unlike the window records.
    QVector<qint16> p{qint16(points.size())};
    for (const QPoint& pt : points)
        p << qint16(pt.x()) << qint16(pt.y());
    record(kPolygon, p);
}

void WmfRecorder::polyline(const QVector<QPoint>& points)
{
    QVector<qint16> p{qint16(points.size())};
    for (const QPoint& pt : points)
        p << qint16(pt.x()) << qint16(pt.y());
    record(kPolyline, p);
}

QByteArray WmfRecorder::bytes() const
{
    // Works on a copy, so recording can go on afterwards and the end record is not left in the
    // middle.
    QByteArray body = records_;
    put32(body, 3); // EOF record
    put16(body, kEof);

    QByteArray placeable;
    put32(placeable, 0x9AC6CDD7u);
    put16(placeable, 0); // handle
    put16(placeable, 0); // bounding box: left, top, right, bottom
    put16(placeable, 0);
    put16(placeable, quint16(width_));
    put16(placeable, quint16(height_));
    put16(placeable, quint16(unitsPerInch_));
    put32(placeable, 0);
    quint16 checksum = 0;
    // XOR of the ten 16-bit words written so far, so it must follow every other field of this
    // header.
    for (int i = 0; i < 10; ++i)
        checksum ^= quint16(uchar(placeable[2 * i]) | (uchar(placeable[2 * i + 1]) << 8));
    put16(placeable, checksum);

    QByteArray header;
    put16(header, 1);      // in memory
    put16(header, 9);      // header words
    put16(header, 0x0300); // version
    // Length in words of this 18-byte header plus the records, without the placeable header in
    // front.
    put32(header, quint32((18 + body.size()) / 2));
    put16(header, quint16(qMax<qsizetype>(1, slots_.size())));
    put32(header, qMax<quint32>(maxRecordWords_, 3));
    put16(header, 0);
    return placeable + header + body;
}

bool WmfRecorder::save(const QString& path) const
{
    return writeFile(path, bytes());
}
