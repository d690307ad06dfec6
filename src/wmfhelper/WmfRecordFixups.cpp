#include "WmfRecordFixups.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mf::wmf {

namespace {

enum : std::uint16_t {
    kSaveDC = 0x001E,
    kSetBkMode = 0x0102,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetTextCharExtra = 0x0108,
    kRestoreDC = 0x0127,
    kSetTextAlign = 0x012E,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetViewportOrg = 0x0211,
    kScaleViewportExt = 0x0412,
    kPolyPolygon = 0x0538,
    kPolygon = 0x0324,
    kEscape = 0x0626,
    kDibCreatePatternBrush = 0x0142,
    kDibBitBlt = 0x0940,
    kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33,
    kStretchDib = 0x0F43,
    kCreatePen = 0x02FA,
    kCreateBrush = 0x02FC,
    kFloodFill = 0x0419,
    kExtFloodFill = 0x0548,
};

std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::int16_t s16(const unsigned char* p)
{
    return std::int16_t(u16(p));
}
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16);
}

// What the player's device context holds that its SaveDC does not carry
// over (it starts the new level from these defaults), and the viewport,
// which it keeps outside the device context altogether.
struct DcState {
    std::uint16_t textAlign = 0;
    std::uint32_t textColor = 0x000000;
    std::uint32_t bkColor = 0xFFFFFF;
    std::uint16_t bkMode = 2; // opaque
    std::uint16_t polyFill = 1;
    std::uint16_t rop2 = 13; // copy pen
    std::uint16_t charExtra = 0;
    std::int16_t vpOrgX = 0, vpOrgY = 0;
    std::int16_t vpExtX = 1024, vpExtY = 1024;
};

class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void word(std::uint16_t v)
    {
        out_.append(char(v & 0xFF));
        out_.append(char(v >> 8));
    }
    void record(std::uint16_t function, std::initializer_list<std::uint16_t> params)
    {
        begin(function, params.size());
        for (const std::uint16_t p : params)
            word(p);
    }
    void begin(std::uint16_t function, std::size_t paramWords)
    {
        const std::uint32_t words = std::uint32_t(paramWords + 3);
        word(std::uint16_t(words & 0xFFFF));
        word(std::uint16_t(words >> 16));
        word(function);
        maxWords = std::max(maxWords, words);
    }
    void copy(const unsigned char* record, std::size_t bytes)
    {
        out_.append(reinterpret_cast<const char*>(record), qsizetype(bytes));
        maxWords = std::max(maxWords, std::uint32_t(bytes / 2));
    }
    std::uint32_t maxWords = 3;

private:
    QByteArray& out_;
};

// The state records that take the player's fresh level from its defaults to s.
void setState(Writer& w, const DcState& s)
{
    const DcState d;
    if (s.textAlign != d.textAlign)
        w.record(kSetTextAlign, {s.textAlign});
    if (s.textColor != d.textColor)
        w.record(kSetTextColor, {std::uint16_t(s.textColor & 0xFFFF), std::uint16_t(s.textColor >> 16)});
    if (s.bkColor != d.bkColor)
        w.record(kSetBkColor, {std::uint16_t(s.bkColor & 0xFFFF), std::uint16_t(s.bkColor >> 16)});
    if (s.bkMode != d.bkMode)
        w.record(kSetBkMode, {s.bkMode});
    if (s.polyFill != d.polyFill)
        w.record(kSetPolyFillMode, {s.polyFill});
    if (s.rop2 != d.rop2)
        w.record(kSetRop2, {s.rop2});
    if (s.charExtra != d.charExtra)
        w.record(kSetTextCharExtra, {s.charExtra});
}

// A PolyPolygon without its sub-polygons of fewer than three points; false
// when the record needs no change or cannot be read (the player judges it).
bool rewritePolyPolygon(Writer& w, const unsigned char* rec, std::size_t bytes, bool& drop)
{
    const std::size_t params = bytes / 2 - 3;
    const unsigned char* p = rec + 6;
    if (params < 1)
        return false;
    const std::size_t n = u16(p);
    if (params < 1 + n)
        return false;
    std::size_t points = 0;
    bool degenerate = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = u16(p + 2 + 2 * i);
        points += c;
        degenerate = degenerate || c < 3;
    }
    if (!degenerate || params < 1 + n + 2 * points)
        return false;
    std::size_t keptPolys = 0, keptPoints = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = u16(p + 2 + 2 * i);
        if (c >= 3) {
            ++keptPolys;
            keptPoints += c;
        }
    }
    drop = keptPolys == 0;
    if (drop)
        return true;
    w.begin(kPolyPolygon, 1 + keptPolys + 2 * keptPoints);
    w.word(std::uint16_t(keptPolys));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t c = u16(p + 2 + 2 * i);
        if (c >= 3)
            w.word(c);
    }
    const unsigned char* pt = p + 2 + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = u16(p + 2 + 2 * i);
        if (c >= 3) {
            for (std::size_t k = 0; k < 2 * c; ++k)
                w.word(u16(pt + 2 * k));
        }
        pt += 4 * c;
    }
    return true;
}

bool isPlaceable(const unsigned char* data, std::size_t size)
{
    return size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
}

} // namespace

QByteArray fixupRecords(const QByteArray& bytes, const PrecheckResult& check)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t headerOffset = check.headerOffset;
    QByteArray out;
    out.reserve(bytes.size() + 4096);
    out.append(bytes.constData(), qsizetype(headerOffset + 18));
    Writer w(out);

    DcState state;
    std::vector<DcState> saved;
    std::size_t pos = headerOffset + 18;
    while (pos + 6 <= check.recordsEnd) {
        const std::size_t recordBytes = std::size_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        if (function == 0)
            break;
        const unsigned char* rec = data + pos;
        const unsigned char* par = rec + 6;
        const std::size_t params = recordBytes / 2 - 3;
        pos += recordBytes;
        switch (function) {
        case kSaveDC:
            w.copy(rec, recordBytes);
            saved.push_back(state);
            setState(w, state);
            continue;
        case kRestoreDC: {
            const int n = params >= 1 ? s16(par) : -1;
            const int depth = int(saved.size());
            int levels = n < 0 ? std::min(-n, depth) : (n > 0 && n <= depth ? depth - n + 1 : 0);
            if (levels <= 0)
                continue; // nothing to restore: the player would stop here
            const DcState now = state;
            for (; levels > 0; --levels) {
                w.record(kRestoreDC, {0xFFFF});
                state = saved.back();
                saved.pop_back();
            }
            // The viewport lives outside the player's device context.
            if (now.vpExtX != state.vpExtX || now.vpExtY != state.vpExtY)
                w.record(kSetViewportExt, {std::uint16_t(state.vpExtY), std::uint16_t(state.vpExtX)});
            if (now.vpOrgX != state.vpOrgX || now.vpOrgY != state.vpOrgY)
                w.record(kSetViewportOrg, {std::uint16_t(state.vpOrgY), std::uint16_t(state.vpOrgX)});
            continue;
        }
        case kPolyPolygon: {
            bool drop = false;
            if (rewritePolyPolygon(w, rec, recordBytes, drop))
                continue;
            break;
        }
        case kEscape:
            continue; // the player ignores them; embedded EMF makes half of some files
        default:
            break;
        }
        if (params >= 1) {
            switch (function) {
            case kSetTextAlign:
                state.textAlign = u16(par);
                break;
            case kSetBkMode:
                state.bkMode = u16(par);
                break;
            case kSetPolyFillMode:
                state.polyFill = u16(par);
                break;
            case kSetRop2:
                state.rop2 = u16(par);
                break;
            case kSetTextCharExtra:
                state.charExtra = u16(par);
                break;
            default:
                break;
            }
        }
        if (params >= 2) {
            switch (function) {
            case kSetTextColor:
                state.textColor = u32(par);
                break;
            case kSetBkColor:
                state.bkColor = u32(par);
                break;
            case kSetViewportOrg:
                state.vpOrgY = s16(par);
                state.vpOrgX = s16(par + 2);
                break;
            case kSetViewportExt:
                state.vpExtY = s16(par);
                state.vpExtX = s16(par + 2);
                break;
            case kOffsetViewportOrg:
                state.vpOrgY = std::int16_t(state.vpOrgY + s16(par));
                state.vpOrgX = std::int16_t(state.vpOrgX + s16(par + 2));
                break;
            default:
                break;
            }
        }
        if (function == kScaleViewportExt && params >= 4 && s16(par) != 0 && s16(par + 4) != 0) {
            // y denominator, y numerator, x denominator, x numerator
            state.vpExtY = std::int16_t(state.vpExtY * s16(par + 2) / s16(par));
            state.vpExtX = std::int16_t(state.vpExtX * s16(par + 6) / s16(par + 4));
        }
        w.copy(rec, recordBytes);
    }
    w.record(0, {});

    // The standard header's file size and largest record, in words.
    unsigned char* h = reinterpret_cast<unsigned char*>(out.data()) + headerOffset;
    const std::uint32_t fileWords = std::uint32_t((std::size_t(out.size()) - headerOffset) / 2);
    for (int i = 0; i < 4; ++i) {
        h[6 + i] = (fileWords >> (8 * i)) & 0xFF;
        h[12 + i] = (w.maxWords >> (8 * i)) & 0xFF;
    }
    return out;
}

QSize firstWindowExtent(const QByteArray& bytes, const PrecheckResult& check)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::size_t pos = check.headerOffset + 18;
    while (pos + 6 <= check.recordsEnd) {
        const std::size_t recordBytes = std::size_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        if (function == 0 || recordBytes < 6)
            break;
        if (function == 0x020C && recordBytes >= 10)
            return QSize(std::abs(int(s16(data + pos + 8))), std::abs(int(s16(data + pos + 6))));
        pos += recordBytes;
    }
    return {};
}

QByteArray scanRecords(const QByteArray& played)
{
    const auto* data = reinterpret_cast<const unsigned char*>(played.constData());
    const std::size_t headerOffset = isPlaceable(data, std::size_t(played.size())) ? 22 : 0;
    QByteArray out;
    out.append(played.constData(), qsizetype(headerOffset + 18));
    Writer w(out);
    std::size_t pos = headerOffset + 18;
    while (pos + 6 <= std::size_t(played.size())) {
        const std::size_t recordBytes = std::size_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        if (function == 0 || recordBytes < 6 || recordBytes > std::size_t(played.size()) - pos)
            break;
        const unsigned char* rec = data + pos;
        const std::size_t params = recordBytes / 2 - 3;
        pos += recordBytes;
        std::size_t keep = params; // parameter words the scan reads
        switch (function) {
        case kPolyPolygon: {
            // The same points as one polygon: the same extent, no leak.
            const std::size_t n = params >= 1 ? u16(rec + 6) : 0;
            std::size_t points = 0;
            for (std::size_t i = 0; i < n && 1 + i < params; ++i)
                points += u16(rec + 8 + 2 * i);
            if (n == 0 || points > 0xFFFF || params < 1 + n + 2 * points)
                break;
            w.begin(kPolygon, 1 + 2 * points);
            w.word(std::uint16_t(points));
            const unsigned char* pt = rec + 8 + 2 * n;
            for (std::size_t k = 0; k < 2 * points; ++k)
                w.word(u16(pt + 2 * k));
            continue;
        }
        case kStretchDib:
            keep = 11;
            break;
        case kDibStretchBlt:
            keep = params == 10 ? params : 10;
            break;
        case kDibBitBlt:
            keep = params == 9 ? params : 8;
            break;
        case kSetDibToDev:
            keep = 9;
            break;
        case kDibCreatePatternBrush:
            keep = 2;
            break;
        default:
            break;
        }
        keep = std::min(keep, params);
        const qsizetype at = out.size();
        w.copy(rec, 6 + 2 * keep);
        // Colours as black: the scan lists every colour it meets, searching
        // the list each time, which for a gradient's thousands of colours
        // costs more than the whole playback.
        int colour = -1; // parameter word where a colour starts
        switch (function) {
        case kSetTextColor:
        case kSetBkColor:
        case kFloodFill:
            colour = 0;
            break;
        case kCreateBrush:
        case kExtFloodFill:
            colour = 1;
            break;
        case kCreatePen:
            colour = 3;
            break;
        default:
            break;
        }
        if (colour >= 0 && std::size_t(colour) + 2 <= keep)
            std::fill_n(out.data() + at + 6 + 2 * colour, 4, '\0');
        // The size word says what is kept.
        const std::uint32_t words = std::uint32_t(3 + keep);
        auto* head = reinterpret_cast<unsigned char*>(out.data()) + at;
        for (int i = 0; i < 4; ++i)
            head[i] = (words >> (8 * i)) & 0xFF;
    }
    w.record(0, {});
    unsigned char* h = reinterpret_cast<unsigned char*>(out.data()) + headerOffset;
    const std::uint32_t fileWords = std::uint32_t((std::size_t(out.size()) - headerOffset) / 2);
    for (int i = 0; i < 4; ++i)
        h[6 + i] = (fileWords >> (8 * i)) & 0xFF;
    // The largest record stays the played file's: the player sizes its
    // record buffer while scanning and plays with it.
    return out;
}

} // namespace mf::wmf
