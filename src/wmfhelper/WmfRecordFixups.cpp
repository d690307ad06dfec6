#include "WmfRecordFixups.h"
#include "wmfcommon/LittleEndian.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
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
    kCreatePalette = 0x00F7,
    kCreateBrushOld = 0x00F8,
    kCreatePatternBrush = 0x01F9,
    kCreateFont = 0x02FB,
    kCreateBitmapIndirect = 0x02FD,
    kCreateBitmap = 0x06FE,
    kCreateRegion = 0x06FF,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kFillRegion = 0x0228,
    kFrameRegion = 0x0429,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kSelectClipRegion = 0x012C,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kOffsetWindowOrg = 0x020F,
    kScaleWindowExt = 0x0410,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
};

// What a player object is; None for a free slot.
enum class Kind : std::uint8_t { None, Pen, Brush, Font, Palette, Region };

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
    // The player slots of the objects selected (-1: the player's default).
    int pen = -1, brush = -1, font = -1;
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

// The object table twice over: as the file's writer meant it (a create takes
// the lowest free slot, a delete frees it) and as the player holds it. The
// two part ways where the player makes no object for a create record, and
// where an object is deleted while a saved state still selects it: the
// player would bring back whatever was made in its memory since. So each
// object index is rewritten to the player slot its object was made in, and
// a player object deleted while some state (the current one or a saved one)
// selects it lives on, unnamed, until none does (as a selected object
// outlives its deletion on the device the file was written for).
class ObjectTable {
public:
    static constexpr int kNoObject = -2; // a file slot whose object the player does not make
    static constexpr int kFree = -1;
    static constexpr int kMaxPlayerSlots = 0xFFFF; // the header's object count is one word

    std::size_t nextFileSlot() const { return freeFile_.empty() ? file_.size() : *freeFile_.begin(); }
    // -1 when the player's table is full.
    int nextPlayerSlot() const
    {
        const std::size_t s = freePlayer_.empty() ? kind_.size() : *freePlayer_.begin();
        return s < std::size_t(kMaxPlayerSlots) ? int(s) : -1;
    }
    // A create record: the file's next slot holds the object made in the
    // player's next slot (playerSlot), or none (kNoObject).
    void made(int playerSlot, Kind kind)
    {
        const std::size_t f = nextFileSlot();
        if (f == file_.size())
            file_.push_back(kFree);
        freeFile_.erase(f);
        file_[f] = playerSlot;
        if (playerSlot >= 0)
            takePlayer(playerSlot, kind);
    }
    // A player object of the fixups' own, freed again by freePlayer().
    void takePlayer(int p, Kind kind)
    {
        if (std::size_t(p) >= kind_.size()) {
            for (std::size_t s = kind_.size(); s < std::size_t(p); ++s)
                freePlayer_.insert(s);
            kind_.resize(std::size_t(p) + 1, Kind::None);
            refs_.resize(kind_.size(), 0);
            zombie_.resize(kind_.size(), 0);
        }
        freePlayer_.erase(std::size_t(p));
        kind_[std::size_t(p)] = kind;
        refs_[std::size_t(p)] = 0;
        zombie_[std::size_t(p)] = 0;
        slotsUsed_ = std::max(slotsUsed_, p + 1);
    }
    void freePlayer(int p)
    {
        kind_[std::size_t(p)] = Kind::None;
        zombie_[std::size_t(p)] = 0;
        freePlayer_.insert(std::size_t(p));
    }
    // The player slot a file index names: kFree when it names nothing.
    int player(std::size_t fileSlot) const { return fileSlot < file_.size() ? file_[fileSlot] : kFree; }
    Kind kind(int p) const { return p >= 0 && std::size_t(p) < kind_.size() ? kind_[std::size_t(p)] : Kind::None; }
    // A delete: true when the player object is to be deleted now; otherwise
    // it waits until no state selects it.
    bool release(std::size_t fileSlot, int& p)
    {
        p = player(fileSlot);
        if (p == kFree)
            return false;
        file_[fileSlot] = kFree;
        freeFile_.insert(fileSlot);
        if (p < 0)
            return false;
        if (refs_[std::size_t(p)] > 0) {
            zombie_[std::size_t(p)] = 1;
            return false;
        }
        return true;
    }
    void ref(int p)
    {
        if (p >= 0)
            ++refs_[std::size_t(p)];
    }
    // True when the object was deleted by the file and no state selects it now.
    bool unref(int p) { return p >= 0 && --refs_[std::size_t(p)] == 0 && zombie_[std::size_t(p)]; }
    // The player's table size the records need.
    int slotsUsed() const { return slotsUsed_; }

private:
    std::vector<int> file_;
    std::set<std::size_t> freeFile_;
    std::vector<Kind> kind_;
    std::vector<int> refs_;
    std::vector<std::uint8_t> zombie_;
    std::set<std::size_t> freePlayer_;
    int slotsUsed_ = 0;
};

// A Bitmap16 (the old device-dependent bitmap: type, width, height, bytes per
// row, planes, bits per pixel, then its rows from the top at bitsAt) as a
// device-independent one: bottom-up, two colours (black, white) for one bit
// per pixel. Empty when it is not one that can be read so.
std::vector<unsigned char> dibFromBitmap16(const unsigned char* b, std::size_t length, std::size_t bitsAt)
{
    if (length < 10 || bitsAt > length)
        return {};
    const int width = s16(b + 2), height = s16(b + 4);
    const std::size_t rowBytes = u16(b + 6);
    const int planes = b[8], bits = b[9];
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || planes != 1 ||
        (bits != 1 && bits != 24 && bits != 32))
        return {};
    const std::size_t used = (std::size_t(width) * bits + 7) / 8;
    if (rowBytes < used || (length - bitsAt) / rowBytes < std::size_t(height))
        return {};
    const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
    const std::size_t colours = bits == 1 ? 2 : 0;
    std::vector<unsigned char> dib(40 + 4 * colours + stride * std::size_t(height), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + std::size_t(i)] = (v >> (8 * i)) & 0xFF;
    };
    put32(0, 40);
    put32(4, std::uint32_t(width));
    put32(8, std::uint32_t(height));
    dib[12] = 1;
    dib[14] = std::uint8_t(bits);
    put32(20, std::uint32_t(stride * std::size_t(height)));
    put32(32, std::uint32_t(colours));
    if (bits == 1)
        put32(44, 0x00FFFFFF); // 0 is black, 1 white: the text and background colours they stand for by default
    unsigned char* rows = dib.data() + 40 + 4 * colours;
    for (int y = 0; y < height; ++y)
        std::copy_n(b + bitsAt + rowBytes * std::size_t(y), used, rows + stride * std::size_t(height - 1 - y));
    return dib;
}

// A region's scans, read from a CreateRegion record's parameters: the count
// of scans at word countAt, the scans from word scansAt, each a count of
// x values (even), top, bottom, the x pairs and the count again.
struct Scan {
    std::int16_t top = 0, bottom = 0;
    std::vector<std::int16_t> xs;
};

bool readScans(const unsigned char* par, std::size_t params, std::size_t countAt, std::size_t scansAt,
               std::vector<Scan>& out)
{
    out.clear();
    if (params <= countAt)
        return false;
    const std::size_t n = u16(par + 2 * countAt);
    std::size_t pos = scansAt;
    for (std::size_t i = 0; i < n; ++i) {
        if (pos + 4 > params)
            return false;
        const std::size_t c = u16(par + 2 * pos);
        if ((c & 1) || c + 4 > params - pos || u16(par + 2 * (pos + 3 + c)) != c)
            return false;
        Scan s;
        s.top = s16(par + 2 * (pos + 1));
        s.bottom = s16(par + 2 * (pos + 2));
        for (std::size_t k = 0; k < c; ++k)
            s.xs.push_back(s16(par + 2 * (pos + 3 + k)));
        out.push_back(std::move(s));
        pos += c + 4;
    }
    return true;
}

// A CreateRegion record as the player reads it (the standard layout), from
// either layout writers use; a region of no scans when neither reads. A
// region of more rectangles than the player combines in good time is held
// to its bounds.
void writeRegion(Writers& w, const unsigned char* par, std::size_t params)
{
    constexpr std::size_t kMaxPairs = 4096;
    std::vector<Scan> scans;
    if (!readScans(par, params, 5, 11, scans) && !readScans(par, params, 4, 10, scans))
        scans.clear();
    std::size_t pairs = 0;
    int left = 0x7FFF, top = 0x7FFF, right = -0x8000, bottom = -0x8000;
    for (const Scan& s : scans) {
        pairs += s.xs.size() / 2;
        top = std::min<int>(top, std::min(s.top, s.bottom));
        bottom = std::max<int>(bottom, std::max(s.top, s.bottom));
        for (const std::int16_t x : s.xs) {
            left = std::min<int>(left, x);
            right = std::max<int>(right, x);
        }
    }
    if (pairs == 0) {
        scans.clear();
        left = top = right = bottom = 0;
    } else if (pairs > kMaxPairs) {
        Scan s;
        s.top = std::int16_t(top);
        s.bottom = std::int16_t(bottom);
        s.xs = {std::int16_t(left), std::int16_t(right)};
        scans = {s};
    }
    std::size_t words = 11;
    int maxScan = 0;
    for (const Scan& s : scans) {
        words += s.xs.size() + 4;
        maxScan = std::max(maxScan, int(s.xs.size()));
    }
    for (Writer* out : {&w.play, &w.scan}) {
        out->begin(kCreateRegion, words);
        for (const std::uint16_t v :
             {std::uint16_t(0), std::uint16_t(6), std::uint16_t(0), std::uint16_t(0), std::uint16_t(words * 2),
              std::uint16_t(scans.size()), std::uint16_t(maxScan), std::uint16_t(left), std::uint16_t(top),
              std::uint16_t(right), std::uint16_t(bottom)})
            out->word(v);
        for (const Scan& s : scans) {
            out->word(std::uint16_t(s.xs.size()));
            out->word(std::uint16_t(s.top));
            out->word(std::uint16_t(s.bottom));
            for (const std::int16_t x : s.xs)
                out->word(std::uint16_t(x));
            out->word(std::uint16_t(s.xs.size()));
        }
    }
}

// A record copied with some of its first parameter words replaced; the
// rest (a bitmap, say) stays a run of the file's bytes.
void copyPatched(Writer& w, const unsigned char* data, std::size_t at, std::size_t bytes,
                 std::initializer_list<std::pair<std::size_t, std::uint16_t>> patches)
{
    const std::size_t params = bytes / 2 - 3;
    std::size_t upto = 0;
    for (const auto& p : patches)
        upto = std::max(upto, p.first + 1);
    upto = std::min(upto, params);
    w.begin(u16(data + at + 4), params);
    for (std::size_t i = 0; i < upto; ++i) {
        std::uint16_t v = u16(data + at + 6 + 2 * i);
        for (const auto& p : patches)
            if (p.first == i)
                v = p.second;
        w.word(v);
    }
    w.raw(at + 6 + 2 * upto, bytes - 6 - 2 * upto);
}

// The height in rows of the bitmap a raster record carries (negative when
// its rows run from the top), or 0 when it has none.
int dibHeight(const unsigned char* dib, std::size_t length)
{
    if (length < 12)
        return 0;
    const std::uint32_t header = u32(dib);
    if (header == 12)
        return s16(dib + 6);
    if (header >= 40 && length >= 12) {
        const std::int32_t h = std::int32_t(u32(dib + 8));
        return h >= -0xFFFF && h <= 0xFFFF ? int(h) : 0;
    }
    return 0;
}

// Records that draw: the first of them ends the drawing's preamble.
bool drawsSomething(std::uint16_t f)
{
    switch (f) {
    case 0x0213: // LineTo
    case kArc:
    case 0x0418: // Ellipse
    case kFloodFill:
    case kPie:
    case 0x041B: // Rectangle
    case 0x061C: // RoundRect
    case 0x061D: // PatBlt
    case 0x041F: // SetPixel
    case 0x0521: // TextOut
    case 0x0922: // BitBlt
    case 0x0B23: // StretchBlt
    case kPolygon:
    case 0x0325: // Polyline
    case kFillRegion:
    case kFrameRegion:
    case kInvertRegion:
    case kPaintRegion:
    case 0x062F: // DrawText
    case kChord:
    case 0x0A32: // ExtTextOut
    case kSetDibToDev:
    case kPolyPolygon:
    case kDibBitBlt:
    case kDibStretchBlt:
    case kStretchDib:
    case kExtFloodFill:
        return true;
    default:
        return false;
    }
}

bool isMappingRecord(std::uint16_t f)
{
    return f == kSetMapMode || f == kSetWindowOrg || f == kSetWindowExt || f == kSetViewportOrg ||
           f == kSetViewportExt || f == kOffsetWindowOrg || f == kOffsetViewportOrg || f == kScaleWindowExt ||
           f == kScaleViewportExt;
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
    ObjectTable objects;
    // The file's own table size: an index past it, or a create with every
    // slot of it taken, is out of range.
    const std::size_t fileObjects = u16(data + headerOffset + 10);
    auto inTable = [&](std::size_t index) {
        if (index >= fileObjects)
            fixed.objectOutOfRange = true;
        return index < fileObjects;
    };
    // A player object the file deleted while a state selected it goes once
    // no state does.
    auto unref = [&](int p) {
        if (objects.unref(p)) {
            w.record(kDeleteObject, {std::uint16_t(p)});
            objects.freePlayer(p);
        }
    };
    auto refState = [&](const DcState& s) {
        objects.ref(s.pen);
        objects.ref(s.brush);
        objects.ref(s.font);
    };
    auto unrefState = [&](const DcState& s) {
        unref(s.pen);
        unref(s.brush);
        unref(s.font);
    };
    // The player learns of a clip region selected only when a state is
    // restored: one is saved and restored at once.
    auto announceClip = [&]() {
        w.record(kSaveDC, {});
        w.record(kRestoreDC, {0xFFFF});
    };
    // A create record the player makes an object for: written (by write,
    // into both streams) when its slot is free, the file's slot naming it.
    auto create = [&](Kind kind, const auto& write) {
        if (!inTable(objects.nextFileSlot()))
            return;
        const int p = objects.nextPlayerSlot();
        if (p < 0) {
            objects.made(ObjectTable::kNoObject, Kind::None);
            return;
        }
        write();
        objects.made(p, kind);
        // The player selects each object it makes; the file selects it
        // when it means to: the object selected before comes back.
        const int before = kind == Kind::Pen     ? state.pen
                           : kind == Kind::Brush ? state.brush
                           : kind == Kind::Font  ? state.font
                                                 : -1;
        if (before >= 0)
            w.record(kSelectObject, {std::uint16_t(before)});
    };
    // Clip rectangles set in the preamble, before the mapping the drawing is
    // made in: the player keeps a clip in the units it was set in, so they
    // are set once the preamble's mapping is in force.
    std::vector<std::pair<std::size_t, std::size_t>> heldClips;
    bool preamble = true;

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
        if (preamble) {
            if (function == kIntersectClipRect || function == kExcludeClipRect) {
                heldClips.emplace_back(at, recordBytes);
                continue;
            }
            if (!isMappingRecord(function)) {
                preamble = false;
                for (const auto& [clipAt, clipBytes] : heldClips) {
                    w.play.copy(clipAt, clipBytes);
                    scanRecord(w.scan, data, clipAt, clipBytes);
                }
                heldClips.clear();
            }
        }
        switch (function) {
        case kSaveDC:
            w.record(kSaveDC, {});
            saved.push_back(state);
            refState(state);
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
                const DcState left = state;
                state = saved.back();
                saved.pop_back();
                unrefState(left);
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

        // The object table.
        case kCreatePen: {
            // A pen wider than one unit is drawn solid whatever its style,
            // as on the devices the files were made for.
            const std::uint16_t style = params >= 1 ? u16(par) : 0;
            const bool wideStyled = params >= 2 && (style & 0xF) >= 1 && (style & 0xF) <= 4 && s16(par + 2) > 1;
            create(Kind::Pen, [&] {
                if (wideStyled) {
                    copyPatched(w.play, data, at, recordBytes, {{0, std::uint16_t(style & ~0xFu)}});
                    copyPatched(w.scan, data, at, recordBytes, {{0, std::uint16_t(style & ~0xFu)}, {3, 0}, {4, 0}});
                } else {
                    w.play.copy(at, recordBytes);
                    scanRecord(w.scan, data, at, recordBytes);
                }
            });
            continue;
        }
        case kCreateBrush:
        case kCreateFont:
        case kCreatePalette:
            create(function == kCreateBrush  ? Kind::Brush
                   : function == kCreateFont ? Kind::Font
                                             : Kind::Palette,
                   [&] {
                       w.play.copy(at, recordBytes);
                       scanRecord(w.scan, data, at, recordBytes);
                   });
            continue;
        case kCreateRegion:
            create(Kind::Region, [&] { writeRegion(w, par, params); });
            continue;
        case kDibCreatePatternBrush:
        case kCreatePatternBrush: {
            // An old-style bitmap (BS_PATTERN, or the older record) is
            // handed over as a device-independent one.
            // (A Bitmap16's first word is its type, 0; a device-independent
            // bitmap's first double word its header's size.)
            const std::uint32_t first = params >= 4 ? u32(par + 4) : 0;
            const bool old = function == kCreatePatternBrush || (params >= 7 && u16(par) == 3 && u16(par + 4) == 0 &&
                                                                 first != 12 && !(first >= 40 && first <= 124));
            std::vector<unsigned char> dib;
            if (old && function == kCreatePatternBrush)
                dib = dibFromBitmap16(par, 2 * params, 32);
            else if (old && params >= 2)
                dib = dibFromBitmap16(par + 4, 2 * params - 4, 10);
            create(Kind::Brush, [&] {
                if (!old) {
                    w.play.copy(at, recordBytes);
                    scanRecord(w.scan, data, at, recordBytes);
                } else if (!dib.empty()) {
                    w.play.begin(kDibCreatePatternBrush, 2 + dib.size() / 2);
                    w.play.word(5); // BS_DIBPATTERN
                    w.play.word(0); // DIB_RGB_COLORS
                    w.play.own(dib.data(), dib.size());
                    w.play.maxWords = std::max(w.play.maxWords, std::uint32_t(5 + dib.size() / 2));
                    w.scan.record(kDibCreatePatternBrush, {5, 0});
                } else {
                    // A bitmap of a kind not read: its average, as a solid brush.
                    w.record(kCreateBrush, {0, 0x8080, 0x0080, 0});
                }
            });
            continue;
        }
        case kCreateBrushOld:
        case kCreateBitmap:
        case kCreateBitmapIndirect:
            if (inTable(objects.nextFileSlot()))
                objects.made(ObjectTable::kNoObject, Kind::None); // the player makes nothing of these
            continue;
        case kSelectObject: {
            const int p = params >= 1 && inTable(u16(par)) ? objects.player(u16(par)) : ObjectTable::kFree;
            const Kind kind = objects.kind(p);
            if (p < 0 || kind == Kind::None)
                continue;
            w.record(kSelectObject, {std::uint16_t(p)});
            int* slot = kind == Kind::Pen     ? &state.pen
                        : kind == Kind::Brush ? &state.brush
                        : kind == Kind::Font  ? &state.font
                                              : nullptr;
            if (slot) {
                const int before = *slot;
                *slot = p;
                objects.ref(p);
                unref(before);
            }
            continue;
        }
        case kDeleteObject: {
            int p = ObjectTable::kFree;
            if (params >= 1 && inTable(u16(par)) && objects.release(u16(par), p)) {
                w.record(kDeleteObject, {std::uint16_t(p)});
                objects.freePlayer(p);
            }
            continue;
        }
        case kFillRegion:
        case kFrameRegion: {
            const bool known = params >= 2 && inTable(u16(par)) && inTable(u16(par + 2));
            const int region = known ? objects.player(u16(par)) : ObjectTable::kFree;
            const int brush = known ? objects.player(u16(par + 2)) : ObjectTable::kFree;
            if (objects.kind(region) != Kind::Region || objects.kind(brush) != Kind::Brush ||
                (function == kFrameRegion && params < 4))
                continue;
            copyPatched(w.play, data, at, recordBytes, {{0, std::uint16_t(region)}, {1, std::uint16_t(brush)}});
            copyPatched(w.scan, data, at, recordBytes, {{0, std::uint16_t(region)}, {1, std::uint16_t(brush)}});
            continue;
        }
        case kInvertRegion:
        case kPaintRegion: {
            const int region = params >= 1 && inTable(u16(par)) ? objects.player(u16(par)) : ObjectTable::kFree;
            if (objects.kind(region) == Kind::Region)
                w.record(function, {std::uint16_t(region)});
            continue;
        }
        case kSelectClipRegion: {
            // No region (index 0, as the readers of such files take it)
            // removes the clipping: the player copies an empty region.
            const std::size_t index = params >= 1 ? u16(par) : 0;
            int region = index == 0 || !inTable(index) ? ObjectTable::kFree : objects.player(index);
            if (index != 0 && objects.kind(region) != Kind::Region)
                continue;
            if (index == 0) {
                region = objects.nextPlayerSlot();
                if (region < 0)
                    continue;
                objects.takePlayer(region, Kind::Region);
                w.record(kCreateRegion, {0, 6, 0, 0, 22, 0, 0, 0, 0, 0, 0});
            }
            w.record(kSelectClipRegion, {std::uint16_t(region)});
            if (index == 0) {
                w.record(kDeleteObject, {std::uint16_t(region)});
                objects.freePlayer(region);
            }
            announceClip();
            continue;
        }

        // Arcs' radial points are directions from the centre: brought inside
        // the box along them (the player would clamp each coordinate into it).
        case kArc:
        case kPie:
        case kChord: {
            if (params < 8)
                break;
            const double bottom = s16(par + 8), right = s16(par + 10), top = s16(par + 12), left = s16(par + 14);
            const double cx = (left + right) / 2, cy = (top + bottom) / 2;
            const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
            if (rx < 1 || ry < 1)
                break;
            std::uint16_t p[4] = {u16(par), u16(par + 2), u16(par + 4), u16(par + 6)};
            bool changed = false;
            for (int k = 0; k < 2; ++k) {
                const double dy = s16(par + 4 * k) - cy, dx = s16(par + 4 * k + 2) - cx;
                const double over = std::max(std::abs(dx) / rx, std::abs(dy) / ry);
                if (over > 1) {
                    p[2 * k] = std::uint16_t(std::int16_t(std::lround(cy + dy / over)));
                    p[2 * k + 1] = std::uint16_t(std::int16_t(std::lround(cx + dx / over)));
                    changed = true;
                }
            }
            if (!changed)
                break;
            copyPatched(w.play, data, at, recordBytes, {{0, p[0]}, {1, p[1]}, {2, p[2]}, {3, p[3]}});
            copyPatched(w.scan, data, at, recordBytes, {{0, p[0]}, {1, p[1]}, {2, p[2]}, {3, p[3]}});
            continue;
        }

        // A blit's source rectangle is counted from the bitmap's top row; the
        // player counts it from the bottom row, as it is for a bottom-up
        // bitmap's StretchDIBits.
        case kDibStretchBlt:
        case kDibBitBlt:
        case kStretchDib: {
            const bool stretchDib = function == kStretchDib;
            const std::size_t dibAt = function == kDibStretchBlt ? 10 : function == kDibBitBlt ? 8 : 11;
            if (params <= dibAt + 2 || (function == kDibBitBlt && params == 9))
                break;
            const int h = dibHeight(par + 2 * dibAt, 2 * (params - dibAt));
            const std::size_t yAt = function == kDibStretchBlt ? 4 : function == kDibBitBlt ? 2 : 5;
            const std::size_t hAt = function == kDibStretchBlt ? 2 : function == kDibBitBlt ? 4 : 3;
            const int srcY = s16(par + 2 * yAt), srcH = s16(par + 2 * hAt);
            const int rows = std::abs(h);
            if (h == 0 || (stretchDib && h > 0) || srcY < 0 || srcH <= 0 || srcY + srcH > rows ||
                rows - srcY - srcH == srcY)
                break;
            copyPatched(w.play, data, at, recordBytes, {{yAt, std::uint16_t(rows - srcY - srcH)}});
            scanRecord(w.scan, data, at, recordBytes);
            continue;
        }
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
    for (const auto& [clipAt, clipBytes] : heldClips) {
        w.play.copy(clipAt, clipBytes);
        scanRecord(w.scan, data, clipAt, clipBytes);
    }
    w.record(0, {});

    // The standard header's file size, object count and largest record, in
    // words. The scan keeps the played file's largest record: the player
    // sizes its record buffer while scanning and plays with it.
    const std::uint16_t objectCount = std::uint16_t(std::max(1, objects.slotsUsed()));
    for (WmfRecordStream* stream : {&fixed.play, &fixed.scan}) {
        const std::uint32_t fileWords = std::uint32_t((stream->size() - headerOffset) / 2);
        unsigned char sizes[4], largest[4],
            count[2] = {std::uint8_t(objectCount & 0xFF), std::uint8_t(objectCount >> 8)};
        for (int i = 0; i < 4; ++i) {
            sizes[i] = (fileWords >> (8 * i)) & 0xFF;
            largest[i] = (w.play.maxWords >> (8 * i)) & 0xFF;
        }
        stream->overwrite(headerOffset + 6, sizes, 4);
        stream->overwrite(headerOffset + 10, count, 2);
        stream->overwrite(headerOffset + 12, largest, 4);
    }
    return fixed;
}

// The extent of the window in force when the file starts drawing
// (magnitudes, x by y): the frame of a file without a placeable header, as
// its writers' readers take it. Empty when there is none, or it is a
// placeholder of a unit or so.
QSize frameWindowExtent(const QByteArray& bytes, const PrecheckResult& check)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::size_t pos = check.headerOffset + 18;
    QSize window;
    while (pos + 6 <= check.recordsEnd) {
        const std::size_t recordBytes = std::size_t(u32(data + pos)) * 2;
        const std::uint16_t function = u16(data + pos + 4);
        if (function == 0 || recordBytes < 6 || drawsSomething(function))
            break;
        if (function == kSetWindowExt && recordBytes >= 10)
            window = QSize(std::abs(int(s16(data + pos + 8))), std::abs(int(s16(data + pos + 6))));
        pos += recordBytes;
    }
    if (window.width() <= 2 || window.height() <= 2)
        return {};
    return window;
}

} // namespace mf::wmf
