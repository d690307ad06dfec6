#include "decoder/local/formats/IsoBmffCheck.h"

#include "decoder/local/formats/ByteView.h"
#include "decoder/local/formats/CheckResult.h"

#include <algorithm>
#include <memory>

namespace mf {

namespace {

using Verdict = PictureCheck::Verdict;

constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8) | uchar(s[3]);
}

struct Box {
    quint32 type = 0;
    qint64 start = 0;
    qint64 data = 0; // after the header
    qint64 end = 0;
};

// Reads the box header at pos. A box may not reach past `limit` (its
// parent's end); at the top level, one reaching past the file's end is a file
// cut short rather than a lie.
Verdict readBox(const ByteView& b, qint64 pos, qint64 limit, bool topLevel, Box& box)
{
    if (!b.has(pos, 8))
        return topLevel ? Verdict::Truncated : Verdict::Damaged;
    box.start = pos;
    box.type = b.be32(pos + 4);
    quint64 size = b.be32(pos);
    qint64 header = 8;
    if (size == 1) {
        if (!b.has(pos, 16))
            return topLevel ? Verdict::Truncated : Verdict::Damaged;
        size = b.be64(pos + 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(limit - pos); // to the end of its container
    }
    if (box.type == fourcc("uuid"))
        header += 16;
    if (size < quint64(header) || size > quint64(limit - pos))
        return size < quint64(header) || !topLevel ? Verdict::Damaged : Verdict::Truncated;
    box.data = pos + header;
    box.end = pos + qint64(size);
    if (box.data > box.end)
        return Verdict::Damaged;
    return Verdict::Sound;
}

IsoFamily familyOfBrand(quint32 brand)
{
    switch (brand) {
    case fourcc("avif"):
    case fourcc("avis"):
        return IsoFamily::Avif;
    case fourcc("heic"):
    case fourcc("heix"):
    case fourcc("heim"):
    case fourcc("heis"):
    case fourcc("hevc"):
    case fourcc("hevx"):
    case fourcc("mif1"):
    case fourcc("msf1"):
        return IsoFamily::Heif;
    default:
        return IsoFamily::None;
    }
}

// The family the brands within [data, end) name: AVIF wins over the
// generic image brands that AVIF files list as well.
IsoFamily familyOfFtyp(const ByteView& b, qint64 data, qint64 end)
{
    IsoFamily found = IsoFamily::None;
    for (qint64 pos = data; pos + 4 <= end && b.has(pos, 4); pos += 4) {
        if (pos == data + 4)
            continue; // the minor version, not a brand
        const IsoFamily f = familyOfBrand(b.be32(pos));
        if (f == IsoFamily::Avif)
            return f;
        if (f != IsoFamily::None)
            found = f;
    }
    return found;
}

bool overBudget(qint64 w, qint64 h, qint64 maxPixels)
{
    return w > 0 && h > 0 && w > maxPixels / h;
}

// What the meta box says about the primary item.
struct MetaFacts {
    quint32 primary = 0;
    bool hasPrimary = false;
    qint64 idatData = -1;
    qint64 idatSize = 0;
    // ipco properties by their 1-based index: only the kinds that matter.
    static constexpr int kMaxProperties = 4096;
    QSize ispe[kMaxProperties];
    quint8 irot[kMaxProperties] = {};
    QSize clap[kMaxProperties]; // the clean aperture's size, rounded
    // Derived items whose pixels the decoder allocates by their own
    // descriptor (a grid's or an overlay's output size), not by their ispe.
    static constexpr int kMaxDerived = 256;
    quint32 derived[kMaxDerived] = {};
    quint32 derivedType[kMaxDerived] = {};
    int derivedCount = 0;
    // Every item the item information box lists, and the identity-derived
    // ones among them; each derived item's first 'dimg' reference.
    static constexpr int kMaxItems = 4096;
    quint32 items[kMaxItems] = {};
    int itemCount = 0;
    quint32 iden[kMaxDerived] = {};
    int idenCount = 0;
    bool anyOverBudget = false;
    bool anyEmpty = false;
    QSize primarySize;
    QSize primaryClap;
    int primaryTurns = 0;
};

Verdict walkIpco(const ByteView& b, const Box& ipco, MetaFacts& m, qint64 maxPixels)
{
    int index = 0;
    for (qint64 pos = ipco.data; pos < ipco.end;) {
        Box p;
        if (const Verdict v = readBox(b, pos, ipco.end, false, p); v != Verdict::Sound)
            return v;
        ++index;
        if (index < MetaFacts::kMaxProperties) {
            if (p.type == fourcc("ispe")) {
                if (p.end - p.data < 12)
                    return Verdict::Damaged;
                const qint64 w = b.be32(p.data + 4);
                const qint64 h = b.be32(p.data + 8);
                if (w == 0 || h == 0)
                    m.anyEmpty = true;
                else if (overBudget(w, h, maxPixels) || w > 0x7fffffff || h > 0x7fffffff)
                    m.anyOverBudget = true;
                else
                    m.ispe[index] = QSize(int(w), int(h));
            } else if (p.type == fourcc("irot") && p.end - p.data >= 1) {
                m.irot[index] = quint8(b.u8(p.data) & 3);
            } else if (p.type == fourcc("clap") && p.end - p.data >= 16) {
                // Width and height as fractions; a zero denominator says nothing.
                const quint64 wn = b.be32(p.data), wd = b.be32(p.data + 4);
                const quint64 hn = b.be32(p.data + 8), hd = b.be32(p.data + 12);
                if (wd > 0 && hd > 0 && wn / wd < 0x7fffffff && hn / hd < 0x7fffffff)
                    m.clap[index] = QSize(int((wn + wd / 2) / wd), int((hn + hd / 2) / hd));
            }
        }
        pos = p.end;
    }
    return Verdict::Sound;
}

// Finds the primary item's size and rotation among its associated properties.
Verdict walkIpma(const ByteView& b, const Box& ipma, MetaFacts& m)
{
    if (ipma.end - ipma.data < 8)
        return Verdict::Damaged;
    const uint version = b.u8(ipma.data);
    const bool wideIndex = b.be32(ipma.data) & 1;
    const quint64 entries = b.be32(ipma.data + 4);
    qint64 pos = ipma.data + 8;
    for (quint64 e = 0; e < entries; ++e) {
        const int idBytes = version < 1 ? 2 : 4;
        if (pos + idBytes + 1 > ipma.end)
            return Verdict::Damaged;
        const quint32 item = quint32(b.beN(pos, idBytes));
        const uint count = b.u8(pos + idBytes);
        pos += idBytes + 1;
        const int assocBytes = wideIndex ? 2 : 1;
        if (pos + qint64(count) * assocBytes > ipma.end)
            return Verdict::Damaged;
        for (uint a = 0; a < count; ++a, pos += assocBytes) {
            const uint index = wideIndex ? (b.be16(pos) & 0x7fff) : (b.u8(pos) & 0x7f);
            if (!m.hasPrimary || item != m.primary || index == 0 || index >= uint(MetaFacts::kMaxProperties))
                continue;
            if (m.ispe[index].isValid() && !m.ispe[index].isEmpty())
                m.primarySize = m.ispe[index];
            if (m.irot[index])
                m.primaryTurns = m.irot[index];
            if (!m.clap[index].isEmpty())
                m.primaryClap = m.clap[index];
        }
    }
    return Verdict::Sound;
}

// Notes the grid and overlay items the item information box lists.
Verdict walkIinf(const ByteView& b, const Box& iinf, MetaFacts& m)
{
    if (iinf.end - iinf.data < 6)
        return Verdict::Damaged;
    const int countBytes = b.u8(iinf.data) == 0 ? 2 : 4;
    for (qint64 pos = iinf.data + 4 + countBytes; pos < iinf.end;) {
        Box infe;
        if (const Verdict v = readBox(b, pos, iinf.end, false, infe); v != Verdict::Sound)
            return v;
        pos = infe.end;
        if (infe.type != fourcc("infe") || infe.end - infe.data < 4)
            continue;
        const uint version = b.u8(infe.data);
        if (version < 2)
            continue; // no item type: not a derived picture
        const int idBytes = version == 2 ? 2 : 4;
        if (infe.end - infe.data < 4 + idBytes + 2 + 4)
            return Verdict::Damaged;
        const quint32 id = quint32(b.beN(infe.data + 4, idBytes));
        if (m.itemCount == MetaFacts::kMaxItems)
            return Verdict::Damaged;
        m.items[m.itemCount++] = id;
        const quint32 type = b.be32(infe.data + 4 + idBytes + 2);
        if (type == fourcc("iden")) {
            if (m.idenCount == MetaFacts::kMaxDerived)
                return Verdict::Damaged;
            m.iden[m.idenCount++] = id;
            continue;
        }
        if (type != fourcc("grid") && type != fourcc("iovl"))
            continue;
        if (m.derivedCount == MetaFacts::kMaxDerived)
            return Verdict::Damaged;
        m.derived[m.derivedCount] = quint32(b.beN(infe.data + 4, idBytes));
        m.derivedType[m.derivedCount] = type;
        ++m.derivedCount;
    }
    return Verdict::Sound;
}

// The output size a grid or overlay descriptor at [at, at + length) declares,
// within maxPixels. The decoder allocates that size whatever the item's ispe
// says, so a lying descriptor would otherwise reach past the budget.
Verdict checkDerived(const ByteView& b, qint64 at, quint64 length, quint32 type, MetaFacts& m, qint64 maxPixels)
{
    const qint64 head = type == fourcc("grid") ? 4 : 10; // an overlay has four fill values first
    if (length < quint64(head) || !b.has(at, head))
        return Verdict::Damaged;
    const int sideBytes = (b.u8(at + 1) & 1) ? 4 : 2;
    if (length < quint64(head + 2 * sideBytes) || !b.has(at + head, 2 * sideBytes))
        return Verdict::Damaged;
    const qint64 w = qint64(b.beN(at + head, sideBytes));
    const qint64 h = qint64(b.beN(at + head + sideBytes, sideBytes));
    if (w == 0 || h == 0)
        m.anyEmpty = true;
    else if (overBudget(w, h, maxPixels) || w > 0x7fffffff || h > 0x7fffffff)
        m.anyOverBudget = true;
    return Verdict::Sound;
}

// Checks every extent of every item lies inside the file or the item data box,
// and the output size of every grid and overlay.
Verdict walkIloc(const ByteView& b, const Box& iloc, MetaFacts& m, qint64 maxPixels)
{
    if (iloc.end - iloc.data < 8)
        return Verdict::Damaged;
    const uint version = b.u8(iloc.data);
    if (version > 2)
        return Verdict::Damaged;
    const uint sizes = b.be16(iloc.data + 4);
    const int offsetSize = int(sizes >> 12);
    const int lengthSize = int((sizes >> 8) & 15);
    const int baseOffsetSize = int((sizes >> 4) & 15);
    const int indexSize = version >= 1 ? int(sizes & 15) : 0;
    for (int s : {offsetSize, lengthSize, baseOffsetSize, indexSize})
        if (s != 0 && s != 4 && s != 8)
            return Verdict::Damaged;
    qint64 pos = iloc.data + 6;
    const int countBytes = version < 2 ? 2 : 4;
    if (pos + countBytes > iloc.end)
        return Verdict::Damaged;
    const quint64 items = b.beN(pos, countBytes);
    pos += countBytes;
    Verdict verdict = Verdict::Sound;
    for (quint64 i = 0; i < items; ++i) {
        const int idBytes = version < 2 ? 2 : 4;
        const qint64 fixed = idBytes + (version >= 1 ? 2 : 0) + 2 + baseOffsetSize + 2;
        if (pos + fixed > iloc.end)
            return Verdict::Damaged;
        const quint32 id = quint32(b.beN(pos, idBytes));
        pos += idBytes;
        quint32 derivedType = 0;
        for (int d = 0; d < m.derivedCount; ++d)
            if (m.derived[d] == id)
                derivedType = m.derivedType[d];
        uint method = 0;
        if (version >= 1) {
            method = b.be16(pos) & 15;
            pos += 2;
        }
        pos += 2; // data reference index
        const quint64 base = b.beN(pos, baseOffsetSize);
        pos += baseOffsetSize;
        const uint extents = b.be16(pos);
        pos += 2;
        const qint64 extentBytes = indexSize + offsetSize + lengthSize;
        if (pos + qint64(extents) * extentBytes > iloc.end)
            return Verdict::Damaged;
        for (uint e = 0; e < extents; ++e) {
            pos += indexSize;
            const quint64 offset = b.beN(pos, offsetSize);
            pos += offsetSize;
            const quint64 length = b.beN(pos, lengthSize);
            pos += lengthSize;
            const quint64 start = base + offset;
            if (start < base)
                return Verdict::Damaged; // wrapped round
            bool within = true;
            if (method == 0) {
                within = start <= quint64(b.size()) && length <= quint64(b.size()) - start;
                if (!within)
                    verdict = Verdict::Truncated; // the data lies beyond the end of the file
            } else if (method == 1) {
                if (m.idatData < 0 || start > quint64(m.idatSize) || length > quint64(m.idatSize) - start)
                    return Verdict::Damaged;
            }
            // The descriptor is the item's first extent, in the file or the item data box.
            if (derivedType && e == 0 && method <= 1 && within) {
                const qint64 at = method == 0 ? qint64(start) : m.idatData + qint64(start);
                // A length of 0 means the rest of the file or of the item data box.
                const quint64 rest = method == 0 ? quint64(b.size()) - start : quint64(m.idatSize) - start;
                const quint64 n = length ? length : rest;
                if (const Verdict v = checkDerived(b, at, n, derivedType, m, maxPixels); v != Verdict::Sound)
                    return v;
            }
        }
    }
    return verdict;
}

// A derived picture (a grid, an overlay, an identity) is made of the items
// its 'dimg' references name: each must name at least one, and only items
// the file lists, never itself (libheif asserts on an identity without one).
Verdict checkDerivedReferences(const ByteView& b, const Box* iref, const MetaFacts& m)
{
    const auto listed = [&m](quint32 id) {
        return std::find(m.items, m.items + m.itemCount, id) != m.items + m.itemCount;
    };
    const auto referenced = [&](quint32 from) {
        if (!iref || iref->end - iref->data < 4)
            return false;
        const int idBytes = b.u8(iref->data) == 0 ? 2 : 4;
        for (qint64 pos = iref->data + 4; pos < iref->end;) {
            Box ref;
            if (readBox(b, pos, iref->end, false, ref) != Verdict::Sound)
                return false;
            pos = ref.end;
            if (ref.type != fourcc("dimg") || ref.end - ref.data < idBytes + 2 ||
                quint32(b.beN(ref.data, idBytes)) != from)
                continue;
            const qint64 count = b.be16(ref.data + idBytes);
            if (count == 0 || ref.end - ref.data < idBytes + 2 + count * idBytes)
                return false;
            for (qint64 i = 0; i < count; ++i) {
                const quint32 to = quint32(b.beN(ref.data + idBytes + 2 + i * idBytes, idBytes));
                if (to == from || !listed(to))
                    return false;
            }
            return true;
        }
        return false;
    };
    for (int i = 0; i < m.derivedCount; ++i)
        if (!referenced(m.derived[i]))
            return Verdict::Damaged;
    for (int i = 0; i < m.idenCount; ++i)
        if (!referenced(m.iden[i]))
            return Verdict::Damaged;
    return Verdict::Sound;
}

Verdict walkMeta(const ByteView& b, const Box& meta, MetaFacts& m, qint64 maxPixels)
{
    // A full box: version and flags, then the children.
    if (meta.end - meta.data < 4)
        return Verdict::Damaged;
    Box iloc, iprp, iinf, iref;
    bool haveIloc = false, haveIprp = false, haveIinf = false, haveIref = false;
    for (qint64 pos = meta.data + 4; pos < meta.end;) {
        Box c;
        if (const Verdict v = readBox(b, pos, meta.end, false, c); v != Verdict::Sound)
            return v;
        switch (c.type) {
        case fourcc("pitm"):
            if (c.end - c.data < 6)
                return Verdict::Damaged;
            m.hasPrimary = true;
            m.primary = b.u8(c.data) == 0 ? b.be16(c.data + 4) : b.be32(c.data + 4);
            break;
        case fourcc("iloc"):
            iloc = c;
            haveIloc = true;
            break;
        case fourcc("iprp"):
            iprp = c;
            haveIprp = true;
            break;
        case fourcc("iinf"):
            iinf = c;
            haveIinf = true;
            break;
        case fourcc("iref"):
            iref = c;
            haveIref = true;
            break;
        case fourcc("idat"):
            m.idatData = c.data;
            m.idatSize = c.end - c.data;
            break;
        default:
            break;
        }
        pos = c.end;
    }
    if (!m.hasPrimary || !haveIloc)
        return Verdict::Damaged;
    if (haveIinf)
        if (const Verdict v = walkIinf(b, iinf, m); v != Verdict::Sound)
            return v;
    if (const Verdict v = checkDerivedReferences(b, haveIref ? &iref : nullptr, m); v != Verdict::Sound)
        return v;
    if (haveIprp) {
        Box ipma;
        bool haveIpma = false;
        for (qint64 pos = iprp.data; pos < iprp.end;) {
            Box c;
            if (const Verdict v = readBox(b, pos, iprp.end, false, c); v != Verdict::Sound)
                return v;
            if (c.type == fourcc("ipco")) {
                if (const Verdict v = walkIpco(b, c, m, maxPixels); v != Verdict::Sound)
                    return v;
            } else if (c.type == fourcc("ipma")) {
                ipma = c;
                haveIpma = true;
            }
            pos = c.end;
        }
        if (haveIpma)
            if (const Verdict v = walkIpma(b, ipma, m); v != Verdict::Sound)
                return v;
    }
    return walkIloc(b, iloc, m, maxPixels);
}

} // namespace

IsoFamily isoFamily(QByteArrayView head)
{
    const ByteView b(head);
    if (b.size() < 12) {
        // A file cut within its first box: still a HEIF file if it began as one.
        const QByteArrayView ftyp("ftyp");
        const qint64 n = qMin<qint64>(b.size() - 4, 4);
        return n >= 2 && b.equals(4, ftyp.first(n)) ? IsoFamily::Heif : IsoFamily::None;
    }
    if (!b.equals(4, "ftyp"))
        return IsoFamily::None;
    const qint64 size = b.be32(0);
    if (size < 16)
        return IsoFamily::None;
    const IsoFamily major = familyOfBrand(b.be32(8));
    const IsoFamily listed = familyOfFtyp(b, 8, qMin(size, b.size()));
    return listed != IsoFamily::None ? listed : major;
}

PictureCheck checkIsoBmff(QByteArrayView bytes, qint64 maxPixels)
{
    const ByteView b(bytes);
    Box ftyp;
    if (const Verdict v = readBox(b, 0, b.size(), true, ftyp); v != Verdict::Sound)
        return formats::checkResult(v);
    if (ftyp.type != fourcc("ftyp") || ftyp.end - ftyp.data < 8)
        return formats::checkResult(Verdict::Damaged);
    bool haveMeta = false, haveMoov = false;
    Box meta;
    for (qint64 pos = ftyp.end; pos < b.size();) {
        Box box;
        if (const Verdict v = readBox(b, pos, b.size(), true, box); v != Verdict::Sound)
            return formats::checkResult(v);
        if (box.type == fourcc("meta") && !haveMeta) {
            meta = box;
            haveMeta = true;
        } else if (box.type == fourcc("moov")) {
            haveMoov = true;
        }
        pos = box.end;
    }
    if (!haveMeta)
        return formats::checkResult(haveMoov ? Verdict::Sound : Verdict::Damaged);
    auto facts = std::make_unique<MetaFacts>();
    const Verdict v = walkMeta(b, meta, *facts, maxPixels);
    if (v == Verdict::Damaged)
        return formats::checkResult(v);
    if (facts->anyOverBudget)
        return formats::checkResult(Verdict::TooLarge);
    if (facts->anyEmpty)
        return formats::checkResult(Verdict::Damaged);
    // The size as shown: cropped to the clean aperture (one within the
    // picture), then turned.
    QSize size = facts->primarySize;
    if (!facts->primaryClap.isEmpty() && facts->primaryClap.width() <= size.width() &&
        facts->primaryClap.height() <= size.height())
        size = facts->primaryClap;
    if (facts->primaryTurns & 1)
        size.transpose();
    return formats::checkResult(v, size);
}

} // namespace mf
