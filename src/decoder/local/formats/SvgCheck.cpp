#include "decoder/local/formats/SvgCheck.h"

#include "decoder/local/formats/CheckResult.h"

#include <zlib.h>

#include <algorithm>

namespace mf {

namespace {

using Verdict = PictureCheck::Verdict;

const QByteArrayView kGzipSignature("\x1f\x8b\x08", 3);
const QByteArrayView kByteOrderMark("\xef\xbb\xbf", 3);
// How much of an inflated SVGZ is kept for the document check: the root
// element follows a prolog of a few hundred bytes in any real file.
constexpr qsizetype kKeptHead = 256 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text after a byte-order mark and white space.
QByteArrayView trimmedStart(QByteArrayView text)
{
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size());
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.sliced(i);
}

// The position just past `end` at or after `from`, or -1 when the text ends first.
qsizetype after(QByteArrayView text, qsizetype from, QByteArrayView end)
{
    const qsizetype at = text.indexOf(end, from);
    return at < 0 ? -1 : at + end.size();
}

// The position past a document type declaration starting at `from`: its
// internal subset (in brackets) may hold '>' inside quotes and declarations.
qsizetype afterDoctype(QByteArrayView text, qsizetype from)
{
    char quote = 0;
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return i + 1;
        }
    }
    return -1;
}

// Whether the document's first element is <svg> (or <prefix:svg>): the XML
// declaration, processing instructions, comments and the document type
// before it are stepped over. Truncated when the text ends before the
// root element's name does.
Verdict documentVerdict(QByteArrayView text)
{
    text = trimmedStart(text);
    qsizetype pos = 0;
    while (true) {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            return Verdict::Truncated;
        if (text[pos] != '<')
            return Verdict::Damaged;
        const QByteArrayView rest = text.sliced(pos);
        if (rest.startsWith("<?"))
            pos = after(text, pos + 2, "?>");
        else if (rest.startsWith("<!--"))
            pos = after(text, pos + 4, "-->");
        else if (rest.startsWith("<!DOCTYPE"))
            pos = afterDoctype(text, pos + 9);
        else
            break;
        if (pos < 0)
            return Verdict::Truncated;
    }
    // The root element's name, and after it white space, '>' or '/'.
    qsizetype end = pos + 1;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/')
        ++end;
    if (end >= text.size())
        return Verdict::Truncated;
    QByteArrayView name = text.sliced(pos + 1, end - pos - 1);
    if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0)
        name = name.sliced(colon + 1);
    return name == "svg" ? Verdict::Sound : Verdict::Damaged;
}

// Inflates an SVGZ a window at a time: its inflated size bounded, its head
// kept for the document check.
Verdict inflateChecked(QByteArrayView bytes, QByteArray& head)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return Verdict::Damaged;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size()); // within kMaxSvgBytes
    QByteArray window(64 * 1024, Qt::Uninitialized);
    qint64 inflated = 0;
    Verdict verdict = Verdict::Sound;
    while (true) {
        z.next_out = reinterpret_cast<Bytef*>(window.data());
        z.avail_out = uInt(window.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        const qsizetype got = window.size() - qsizetype(z.avail_out);
        inflated += got;
        if (head.size() < kKeptHead)
            head.append(window.constData(), std::min<qsizetype>(got, kKeptHead - head.size()));
        if (inflated > kMaxSvgBytes) {
            verdict = Verdict::TooLarge;
            break;
        }
        if (status == Z_STREAM_END)
            break;
        if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_in == 0 && got == 0)) {
            verdict = Verdict::Truncated;
            break;
        }
        if (status != Z_OK) {
            verdict = Verdict::Damaged;
            break;
        }
    }
    inflateEnd(&z);
    return verdict;
}

} // namespace

bool isSvg(QByteArrayView head)
{
    if (head.startsWith(kGzipSignature))
        return true;
    const QByteArrayView text = trimmedStart(head);
    return text.startsWith("<?xml") || text.startsWith("<svg") || text.startsWith("<!--") ||
           text.startsWith("<!DOCTYPE svg");
}

PictureCheck checkSvg(QByteArrayView bytes)
{
    if (bytes.size() > kMaxSvgBytes)
        return formats::checkResult(Verdict::TooLarge);
    if (!bytes.startsWith(kGzipSignature))
        return formats::checkResult(documentVerdict(bytes));
    QByteArray head;
    const Verdict inflated = inflateChecked(bytes, head);
    const Verdict document = documentVerdict(head);
    // A stream cut short whose head is no SVG is damaged, not merely short.
    if (inflated != Verdict::Sound)
        return formats::checkResult(document == Verdict::Damaged ? document : inflated);
    // A prolog longer than the kept head is no real file's.
    if (document == Verdict::Truncated && head.size() >= kKeptHead)
        return formats::checkResult(Verdict::Damaged);
    return formats::checkResult(document);
}

} // namespace mf
