/*
 * Reads the font sizes out of a metafile's records and turns text bytes into Unicode. decodeText
 * picks the way by face and character set: one of the two symbol tables, Latin-1, or a code page
 * through QStringDecoder. The double-byte and lead-byte tests name the same charset numbers as
 * codePage, so a double-byte set added to one has to be added to the others. Nothing here keeps
 * state between calls.
 */
#include "WmfText.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace mf::wmf {

namespace {

constexpr int kCreateFontIndirect = 0x02FB;
constexpr int kSymbolCharset = 2;

std::uint16_t le16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift; p[3] << 24 as an int would overflow from 0x80 up.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The Symbol font's code points 0x20..0xFF as Unicode (0 where it draws nothing).
constexpr std::array<char16_t, 224> kSymbol = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0000,
    // 0x80..0x9F are unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0..
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283,
    0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211,
    0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0x0000, 0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000};

// Wingdings 0x21..0x7E as Unicode; 0x80..0x8A are the circled digits.
constexpr std::array<char32_t, 94> kWingdings = {
    0x270F,  0x2702,  0x2701,  0x1F453, 0x1F514, 0x1F56E, 0x1F56F, 0x260E,  0x2706,  0x2709,  0x1F583, 0x1F4EA,
    0x1F4EB, 0x1F4EC, 0x1F4ED, 0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B,  0x1F5AE, 0x1F5B0,
    0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707,  0x270D,  0x1F58E, 0x270C,  0x1F44C, 0x1F44D, 0x1F44E,
    0x261C,  0x261E,  0x261D,  0x261F,  0x1F590, 0x263A,  0x1F610, 0x2639,  0x1F4A3, 0x2620,  0x1F3F3, 0x1F3F1,
    0x2708,  0x263C,  0x1F4A7, 0x2744,  0x1F546, 0x271E,  0x1F548, 0x2720,  0x2721,  0x262A,  0x262F,  0x0950,
    0x2638,  0x2648,  0x2649,  0x264A,  0x264B,  0x264C,  0x264D,  0x264E,  0x264F,  0x2650,  0x2651,  0x2652,
    0x2653,  0x1F670, 0x1F675, 0x25CF,  0x1F53E, 0x25A0,  0x25A1,  0x1F790, 0x2751,  0x2752,  0x2B27,  0x29EB,
    0x25C6,  0x2756,  0x2B25,  0x2327,  0x2BB9,  0x2318,  0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677};

// Stops at the zero byte, so bytes must be terminated. Each table starts at its first mapped code,
// hence the subtraction: Wingdings 0x41 reads entry 0x20 and gives 0x270C, Symbol 0x61 reads entry
// 0x41 and gives 0x03B1.
QString mapSymbolBytes(const char* bytes, bool wingdings)
{
    QString out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
        const unsigned c = *p;
        char32_t u = 0;
        if (wingdings) {
            if (c == 0x20)
                u = 0x20;
            else if (c >= 0x21 && c <= 0x7E)
                u = kWingdings[c - 0x21];
            else if (c == 0x80)
                u = 0x24EA;
            else if (c >= 0x81 && c <= 0x8A)
                u = 0x2460 + (c - 0x81);
            else
                u = 0xF000 + c; // where a symbol font keeps it
        } else if (c >= 0x20) {
            u = kSymbol[c - 0x20];
        }
        // Zero marks a code that draws nothing, and it is dropped, so the result can be shorter
        // than the bytes. Characters above 0xFFFF, such as 0x1F453, take two QChars.
        if (u)
            out += QString::fromUcs4(&u, 1);
    }
    return out;
}

const char* codePage(int charset)
{
    switch (charset) {
    case 77:
        return "macintosh";
    case 128:
        return "Shift_JIS";
    case 129:
        return "windows-949";
    case 130:
        return "johab";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    case 255:
        return "IBM437";
    default: // ANSI, DEFAULT and whatever else
        return "windows-1252";
    }
}

} // namespace

std::vector<FontFields> fontRecords(const unsigned char* data, std::size_t headerOffset, std::size_t recordsEnd)
{
    std::vector<FontFields> out;
    // The standard header is nine words; the chain after it has been checked.
    for (std::size_t at = headerOffset + 18; at + 6 <= recordsEnd;) {
        const std::uint32_t words = le32(data + at);
        // Fewer than three words cannot hold a record's size and function, and zero would keep the
        // loop in place for ever. The second test keeps the record within recordsEnd, so the
        // subtraction cannot wrap on the next turn.
        if (words < 3 || words > (recordsEnd - at) / 2)
            break;
        // Five words are the size (two), the function, the height at byte 6 and the width at byte
        // 8. The cast to int16_t brings back the sign: 0xFFF4 is -12.
        if (le16(data + at + 4) == kCreateFontIndirect && words >= 5)
            out.push_back({std::int16_t(le16(data + at + 6)), std::int16_t(le16(data + at + 8))});
        at += std::size_t(words) * 2;
    }
    return out;
}

bool isSymbolFace(const QString& face)
{
    // Wingdings is matched as a prefix, so Wingdings 2 counts too, while Symbol has to be the
    // whole name.
    return face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0 ||
           face.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive);
}

bool isDoubleByteCharset(int charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// Judges a byte only where a character begins: second bytes can fall in the same ranges, so a
// string has to be walked from its start.
bool isLeadByte(int charset, unsigned char c)
{
    switch (charset) {
    case 128: // Shift-JIS
        // The gap between the two ranges takes in the one-byte katakana.
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 130: // Johab
        return (c >= 0x84 && c <= 0xD3) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xE0 && c <= 0xF9);
    case 129: // Hangul
    case 134: // GB 2312 (GBK)
    case 136: // Big5
        return c >= 0x81 && c <= 0xFE;
    default:
        return false;
    }
}

QString decodeText(const char* bytes, int charset, const QString& face)
{
    // The face is tested before the charset, so Wingdings text is mapped even when the record
    // names an ordinary set.
    if (face.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
        return mapSymbolBytes(bytes, true);
    if (charset == kSymbolCharset || isSymbolFace(face)) {
        // Symbol charset in a text face (MathType's extras, say) has no
        // table of ours: its bytes are taken as Latin-1.
        if (!isSymbolFace(face))
            return QString::fromLatin1(bytes);
        // Only the Symbol face gets here, as Wingdings has returned above.
        return mapSymbolBytes(bytes, false);
    }
    QStringDecoder decoder(codePage(charset));
    // Which code pages exist depends on how Qt was built; without one, the bytes are taken as
    // Latin-1 rather than lost.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(QByteArrayView(bytes, qsizetype(std::strlen(bytes))));
}

} // namespace mf::wmf
