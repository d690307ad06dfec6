#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace mf {

// Bounds-checked big- and little-endian reads over bytes in memory; callers
// ask has() first, and a read past the end yields zero rather than memory
// outside the bytes.
class ByteView {
public:
    explicit ByteView(QByteArrayView bytes) : d_(reinterpret_cast<const uchar*>(bytes.data())), n_(bytes.size()) {}
    qint64 size() const { return n_; }
    bool has(qint64 pos, qint64 count) const { return pos >= 0 && count >= 0 && pos <= n_ && count <= n_ - pos; }
    uint u8(qint64 pos) const { return has(pos, 1) ? d_[pos] : 0; }
    uint be16(qint64 pos) const { return (u8(pos) << 8) | u8(pos + 1); }
    quint32 be32(qint64 pos) const { return (quint32(be16(pos)) << 16) | be16(pos + 2); }
    quint64 be64(qint64 pos) const { return (quint64(be32(pos)) << 32) | be32(pos + 4); }
    uint le16(qint64 pos) const { return u8(pos) | (u8(pos + 1) << 8); }
    quint32 le32(qint64 pos) const { return le16(pos) | (quint32(le16(pos + 2)) << 16); }
    quint64 le64(qint64 pos) const { return le32(pos) | (quint64(le32(pos + 4)) << 32); }
    // A big-endian unsigned number of 0, 1, 2, 4 or 8 bytes.
    quint64 beN(qint64 pos, int bytes) const
    {
        switch (bytes) {
        case 1:
            return u8(pos);
        case 2:
            return be16(pos);
        case 4:
            return be32(pos);
        case 8:
            return be64(pos);
        default:
            return 0;
        }
    }
    bool equals(qint64 pos, QByteArrayView s) const
    {
        return has(pos, s.size()) && QByteArrayView(reinterpret_cast<const char*>(d_ + pos), s.size()) == s;
    }
    QByteArrayView slice(qint64 pos, qint64 count) const
    {
        return has(pos, count) ? QByteArrayView(reinterpret_cast<const char*>(d_ + pos), count) : QByteArrayView();
    }

private:
    const uchar* d_;
    qint64 n_;
};

} // namespace mf
