#include "WmfRecordFixups.h"
#include "wmfcommon/LittleEndian.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mf::wmf {

namespace {

enum : std::uint16_t {
    kSaveDC = 0x001E,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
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

// Records written to a stream, the largest one's size kept.
class Writer {
public:
    explicit Writer(WmfRecordStream& out) : out_(out) {}

    void word(std::uint16_t v) { out_.appendWord(v); }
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
    // Bytes of the original file, by offset.
    void raw(std::size_t offset, std::size_t count) { out_.reference(offset, count); }
    void copy(std::size_t offset, std::size_t bytes)
    {
        out_.reference(offset, bytes);
        maxWords = std::max(maxWords, std::uint32_t(bytes / 2));
    }
    // Bytes written here.
    void own(const unsigned char* bytes, std::size_t count) { out_.append(bytes, count); }
    std::size_t size() const { return out_.size(); }
    bool overwrite(std::size_t at, const void* bytes, std::size_t count) { return out_.overwrite(at, bytes, count); }
    std::uint32_t maxWords = 3;

private:
    WmfRecordStream& out_;
};

// Both streams at once, for the records that are the same in each.
struct Writers {
    Writer play, scan;
    void record(std::uint16_t function, std::initializer_list<std::uint16_t> params)
    {
        play.record(function, params);
        scan.record(function, params);
    }
};

// The state records that take the player's fresh level from its defaults to s.
void setState(Writers& w, const DcState& s)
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
bool rewritePolyPolygon(Writer& w, const unsigned char* data, std::size_t at, std::size_t bytes, bool& drop)
{
    const std::size_t params = bytes / 2 - 3;
    const unsigned char* p = data + at + 6;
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
    std::size_t pt = at + 8 + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = u16(p + 2 + 2 * i);
        if (c >= 3)
            w.raw(pt, 4 * c);
        pt += 4 * c;
    }
    return true;
}

// The record as the scan reads it: a PolyPolygon as one Polygon of all its
// points (the same extent; the player keeps what a scanned PolyPolygon
// allocates), raster records without their bitmaps, colours black (the scan
// lists each colour it meets, searching the list every time).
void scanRecord(Writer& w, const unsigned char* data, std::size_t at, std::size_t bytes)
{
    const unsigned char* rec = data + at;
    const std::uint16_t function = u16(rec + 4);
    const std::size_t params = bytes / 2 - 3;
    std::size_t keep = params; // parameter words the scan reads
    int colour = -1;           // parameter word where a colour starts
    switch (function) {
    case kPolyPolygon: {
        const std::size_t n = params >= 1 ? u16(rec + 6) : 0;
        std::size_t points = 0;
        for (std::size_t i = 0; i < n && 1 + i < params; ++i)
            points += u16(rec + 8 + 2 * i);
        if (n == 0 || points > 0xFFFF || params < 1 + n + 2 * points)
            break;
        w.begin(kPolygon, 1 + 2 * points);
        w.word(std::uint16_t(points));
        w.raw(at + 8 + 2 * n, 4 * points);
        return;
    }
    case kStretchDib:
        keep = 11;
        break;
    case kDibStretchBlt:
        keep = 10;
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
    keep = std::min(keep, params);
    if (keep == params && colour < 0) {
        w.copy(at, bytes);
        return;
    }
    std::vector<unsigned char> head(rec, rec + 6 + 2 * keep);
    const std::uint32_t words = std::uint32_t(3 + keep);
    for (int i = 0; i < 4; ++i)
        head[std::size_t(i)] = (words >> (8 * i)) & 0xFF;
    if (colour >= 0 && std::size_t(colour) + 2 <= keep)
        std::fill_n(head.begin() + 6 + 2 * colour, 4, 0);
    w.own(head.data(), head.size());
}

bool isPlaceable(const unsigned char* data, std::size_t size)
{
    return size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
}

} // namespace

FixedRecords fixupRecords(const QByteArray& bytes, const PrecheckResult& check)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t headerOffset = check.headerOffset;
    FixedRecords fixed{WmfRecordStream(bytes), WmfRecordStream(bytes)};
    fixed.play.append(data, headerOffset + 18);
    fixed.scan.append(data, headerOffset + 18);
    Writers w{Writer(fixed.play), Writer(fixed.scan)};

    // A placeable file scaled (an)isotropically without a viewport extent
    // means the frame for the viewport; the player would invent one of
    // 1024 x 1024 units and scale each pen by what it stands at when the
    // pen is made. Its frame units are kept instead (the window is mapped
    // onto the picture either way).
    bool viewportSet = false;
    for (std::size_t at = headerOffset + 18; at + 6 <= check.recordsEnd && !viewportSet;) {
        const std::size_t n = std::size_t(u32(data + at)) * 2;
        if (n < 6 || u16(data + at + 4) == 0)
            break;
        viewportSet = u16(data + at + 4) == kSetViewportExt;
        at += n;
    }
    const bool keepFrameUnits = check.placeable && !viewportSet;

    DcState state;
    std::vector<DcState> saved;
    std::size_t pos = headerOffset + 18;
    while (pos + 6 <= check.recordsEnd) {
        const std::size_t at = pos;
        const std::size_t recordBytes = std::size_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        if (function == 0)
            break;
        const unsigned char* par = data + at + 6;
        const std::size_t params = recordBytes / 2 - 3;
        pos += recordBytes;
        switch (function) {
        case kSaveDC:
            w.record(kSaveDC, {});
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
            if (rewritePolyPolygon(w.play, data, at, recordBytes, drop)) {
                if (!drop)
                    scanRecord(w.scan, data, at, recordBytes);
                continue;
            }
            break;
        }
        case kEscape:
            continue; // the player ignores them; embedded EMF makes half of some files
        case kSetMapMode:
            if (keepFrameUnits && params >= 1 && (u16(par) == 7 || u16(par) == 8))
                continue;
            break;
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
        w.play.copy(at, recordBytes);
        scanRecord(w.scan, data, at, recordBytes);
    }
    w.record(0, {});

    // The standard header's file size and largest record, in words. The
    // scan keeps the played file's largest record: the player sizes its
    // record buffer while scanning and plays with it.
    for (WmfRecordStream* stream : {&fixed.play, &fixed.scan}) {
        const std::uint32_t fileWords = std::uint32_t((stream->size() - headerOffset) / 2);
        unsigned char sizes[4], largest[4];
        for (int i = 0; i < 4; ++i) {
            sizes[i] = (fileWords >> (8 * i)) & 0xFF;
            largest[i] = (w.play.maxWords >> (8 * i)) & 0xFF;
        }
        stream->overwrite(headerOffset + 6, sizes, 4);
        stream->overwrite(headerOffset + 12, largest, 4);
    }
    return fixed;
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

} // namespace mf::wmf
