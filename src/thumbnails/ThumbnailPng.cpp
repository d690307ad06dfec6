/*
 * Walks a PNG's chunks by their length fields, either to collect its text or to replace it. read
 * checks the signature and IHDR, then gives text chunks with a matching CRC to textOf, which
 * expands compressed values through inflated. withText keeps the head, adds new text through
 * appendChunk and copies the remaining chunks byte for byte. Both compare a chunk's length with
 * the bytes left before stepping over it.
 */
#include "thumbnails/ThumbnailPng.h"

#include <zlib.h>

#include <cstring>

namespace mf {

namespace {

const char kSignature[] = "\x89PNG\r\n\x1a\n";
// Kept apart from the array, whose literal also holds a closing NUL that is not part of the
// signature.
constexpr qsizetype kSignatureSize = 8;
// No thumbnail needs more text than this in one chunk; compressed text is
// inflated at most this far, so a small chunk cannot expand into megabytes.
constexpr qsizetype kMaxText = 64 * 1024;
// Bounds the walk in read; chunks beyond it are not looked at, and the head found so far is still
// returned.
constexpr int kMaxChunks = 100000;
// Thumbnails carry a handful of texts; more are not read, so that a file of
// many tiny compressed chunks cannot make each read slow.
constexpr int kMaxTextChunks = 64;

quint32 be32(const char* p)
{
    // Plain char may be signed, so a byte such as 0x89 would be sign-extended and spoil the higher
    // bits. The bytes 00 00 01 00 give 256.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

void putBe32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

quint32 crcOf(const char* typeAndData, qsizetype size)
{
    return quint32(::crc32(0L, reinterpret_cast<const Bytef*>(typeAndData), uInt(size)));
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    putBe32(out, quint32(data.size()));
    // The length field counts the data alone, while the CRC covers type and data; this remembers
    // where the type begins, as an offset because appending may move the buffer.
    const qsizetype at = out.size();
    out.append(type, 4);
    out.append(data);
    putBe32(out, crcOf(out.constData() + at, 4 + data.size()));
}

// zlib data inflated, or nothing when it is damaged or longer than kMaxText.
std::optional<QByteArray> inflated(const char* data, qsizetype size)
{
    z_stream z{};
    if (::inflateInit(&z) != Z_OK)
        return std::nullopt;
    // One byte more than the limit, so a text of exactly 65536 bytes has room to reach its end. A
    // longer one either fills the buffer before the stream ends or produces 65537 bytes, and both
    // are refused below.
    QByteArray out(kMaxText + 1, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = ::inflate(&z, Z_FINISH);
    const qsizetype produced = qsizetype(z.total_out);
    ::inflateEnd(&z);
    if (rc != Z_STREAM_END || produced > kMaxText)
        return std::nullopt;
    out.truncate(produced);
    return out;
}

// A text chunk's key and value, or nothing when it is malformed.
std::optional<std::pair<QString, QString>> textOf(const QByteArray& type, const char* data, qsizetype size)
{
    const char* nul = static_cast<const char*>(std::memchr(data, 0, size_t(size)));
    // A key has 1 to 79 bytes before its NUL; an empty chunk has no NUL and is refused here too.
    if (!nul || nul == data || nul - data > 79)
        return std::nullopt;
    const QString key = QString::fromLatin1(data, nul - data);
    const char* rest = nul + 1;
    // What follows the key and its NUL: a 40-byte chunk with a 10-byte key leaves 29 bytes.
    const qsizetype left = size - (rest - data);
    if (type == "tEXt") {
        if (left > kMaxText)
            return std::nullopt;
        return std::pair{key, QString::fromLatin1(rest, left)};
    }
    if (type == "zTXt") {
        // The first byte after the key names the compression method, and 0 (deflate) is the only
        // one PNG defines.
        if (left < 1 || rest[0] != 0)
            return std::nullopt;
        const auto text = inflated(rest + 1, left - 1);
        if (!text)
            return std::nullopt;
        return std::pair{key, QString::fromLatin1(*text)};
    }
    // iTXt: compression flag and method, then a language tag and a translated
    // key, each ended by a NUL, then the UTF-8 text.
    if (left < 2)
        return std::nullopt;
    const bool compressed = rest[0] != 0;
    if (compressed && rest[1] != 0)
        return std::nullopt;
    const char* p = rest + 2;
    const char* end = data + size;
    // Steps over the language tag and the translated key. Each pass leaves p at most at end, where
    // a further search covers zero bytes and finds nothing, so a missing NUL refuses the chunk.
    for (int field = 0; field < 2; ++field) {
        const char* z = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
        if (!z)
            return std::nullopt;
        p = z + 1;
    }
    if (!compressed) {
        if (end - p > kMaxText)
            return std::nullopt;
        return std::pair{key, QString::fromUtf8(p, end - p)};
    }
    const auto text = inflated(p, end - p);
    if (!text)
        return std::nullopt;
    return std::pair{key, QString::fromUtf8(*text)};
}

bool isText(const QByteArray& type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

bool isLatin1(const QString& s)
{
    // A NUL also counts as unfit, which sends such a value to the iTXt branch of withText. An
    // empty value passes.
    for (const QChar c : s)
        if (c.unicode() > 0xff || c.unicode() == 0)
            return false;
    return true;
}

} // namespace

std::optional<ThumbnailPng::Head> ThumbnailPng::read(const QByteArray& bytes)
{
    // Signature, then IHDR: length 13, type, 13 bytes, CRC.
    if (bytes.size() < kSignatureSize + 25 || std::memcmp(bytes.constData(), kSignature, kSignatureSize) != 0)
        return std::nullopt;
    const char* ihdr = bytes.constData() + kSignatureSize;
    // The 25 bytes are 4 of length, 4 of type, 13 of data and 4 of CRC, so the CRC sits at offset
    // 21 and covers the 17 bytes from offset 4.
    if (be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0 || be32(ihdr + 21) != crcOf(ihdr + 4, 17))
        return std::nullopt;
    const quint32 w = be32(ihdr + 8);
    const quint32 h = be32(ihdr + 12);
    // The upper bound is the largest int, so the casts below cannot turn negative.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
        return std::nullopt;
    Head head;
    head.size = QSize(int(w), int(h));

    qsizetype at = kSignatureSize + 25;
    int texts = 0;
    for (int n = 0; n < kMaxChunks && bytes.size() - at >= 12; ++n) {
        const char* chunk = bytes.constData() + at;
        // Held in 64 bits, so a length near 4 GiB stays positive and the sums with 8 and 12 do not
        // wrap. The 12 bytes are length, type and CRC, the size of an empty chunk.
        const qint64 length = be32(chunk);
        if (length > bytes.size() - at - 12)
            break; // truncated: what came before still counts
        const QByteArray type(chunk + 4, 4);
        if (type == "IEND")
            break;
        // The order of tests matters: the counter rises for damaged text chunks too, and past the
        // limit neither the CRC nor the inflating is done.
        if (isText(type) && texts++ < kMaxTextChunks && be32(chunk + 8 + length) == crcOf(chunk + 4, 4 + length)) {
            if (const auto kv = textOf(type, chunk + 8, length)) {
                const auto found = head.text.constFind(kv->first);
                // The same key with the same value twice is harmless; two different values leave
                // it unclear which one counts, so the whole head is refused.
                if (found != head.text.cend() && *found != kv->second)
                    return std::nullopt;
                head.text.insert(kv->first, kv->second);
            }
        }
        at += 12 + length;
    }
    return head;
}

QByteArray ThumbnailPng::withText(const QByteArray& png, const QList<std::pair<QByteArray, QString>>& text)
{
    constexpr qsizetype headEnd = kSignatureSize + 25;
    if (png.size() < headEnd || std::memcmp(png.constData(), kSignature, kSignatureSize) != 0 ||
        std::memcmp(png.constData() + kSignatureSize + 4, "IHDR", 4) != 0)
        return {};
    QByteArray out = png.left(headEnd);
    for (const auto& [key, value] : text) {
        // Keys are written as given. One that is empty or longer than 79 bytes would be left out
        // again by read.
        QByteArray data = key;
        data.append('\0');
        if (isLatin1(value)) {
            data.append(value.toLatin1());
            appendChunk(out, "tEXt", data);
        } else {
            data.append("\0\0\0\0", 4); // not compressed, method 0, no language, no translated key
            data.append(value.toUtf8());
            appendChunk(out, "iTXt", data);
        }
    }
    qsizetype at = headEnd;
    while (png.size() - at >= 12) {
        const qint64 length = be32(png.constData() + at);
        if (length > png.size() - at - 12)
            return {};
        const QByteArray type = png.mid(at + 4, 4);
        // A kept chunk is copied with its length and CRC, so nothing is computed anew. Old text
        // chunks are skipped, since a leftover key with another value would make read refuse the
        // result.
        if (!isText(type))
            out.append(png.constData() + at, 12 + length);
        at += 12 + length;
    }
    // One to eleven stray bytes after the last whole chunk leave at short of the size, and the
    // result is then empty.
    return at == png.size() ? out : QByteArray();
}

} // namespace mf
