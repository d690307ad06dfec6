#pragma once

// What the text records need beyond what the player hands the device layer:
// the fonts' own height and width fields (the player keeps only their
// magnitudes and replaces a zero width), and the strings' character sets.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mf::wmf {

// A CREATEFONTINDIRECT record's height and width as written: a negative
// height is the character (em) height, a positive one the cell height; a
// zero width asks for the font's own proportions.
struct FontFields {
    std::int16_t height = 0;
    std::int16_t width = 0;
};

// The font records of a checked record chain, in playback order.
std::vector<FontFields> fontRecords(const unsigned char* data, std::size_t headerOffset, std::size_t recordsEnd);

// True for faces whose glyphs sit at symbol code points rather than at
// letters (Symbol, Wingdings), whatever character set the record names.
bool isSymbolFace(const QString& face);

// True for MathType's MT Extra, whose bytes stand for mathematical signs
// and accents (decodeText gives them as Unicode).
bool isMtExtraFace(const QString& face);

// True for the character sets whose characters take one or two bytes
// (Shift-JIS, Hangul, Johab, GB 2312, Big5), and for the bytes that begin a
// two-byte character in them.
bool isDoubleByteCharset(int charset);
bool isLeadByte(int charset, unsigned char byte);

// The string's bytes in the font's character set, as Unicode. Symbol,
// Wingdings and MT Extra bytes become the characters those fonts draw there.
QString decodeText(const char* bytes, int charset, const QString& face);

} // namespace mf::wmf
