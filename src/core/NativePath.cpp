#include "core/NativePath.h"

namespace mf {

namespace {

// Byte b (always 0x80 or above: lower bytes are ASCII) is kept as U+DC00 + b.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence starting at s[i] (0 when it is not one),
// and its code point. Rejects overlong forms, surrogates and values past U+10FFFF.
int validSequence(const unsigned char* s, qsizetype n, qsizetype i, char32_t* cp)
{
    const unsigned char b0 = s[i];
    int len;
    char32_t min;
    char32_t v;
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, v = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, v = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, v = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        const unsigned char b = s[i + k];
        if ((b & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (b & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

} // namespace

QString pathFromNative(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = validSequence(s, n, i, &cp);
        if (len == 0) {
            out += QChar(char16_t(kEscapeBase + s[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += QChar(char16_t(0xD800 + (v >> 10)));
            out += QChar(char16_t(0xDC00 + (v & 0x3FF)));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray pathToNative(const QString& path)
{
    if (!hasEscapedBytes(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // An escape is a lone low surrogate: one right after a high surrogate
        // is the second half of a real character.
        if (isEscape(c) && !(i > 0 && path.at(i - 1).isHighSurrogate())) {
            out += QStringView(path).mid(runStart, i - runStart).toUtf8();
            out += char(c - kEscapeBase);
            runStart = i + 1;
        }
    }
    out += QStringView(path).mid(runStart).toUtf8();
    return out;
}

bool hasEscapedBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (isEscape(c) && !(i > 0 && path.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString displayName(const QString& path)
{
    if (!hasEscapedBytes(path))
        return path;
    QString out = path;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if (isEscape(c) && !(i > 0 && path.at(i - 1).isHighSurrogate()))
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString editedText(const QString& text, const QString& original)
{
    return text == displayName(original) ? original : displayName(text);
}

} // namespace mf
