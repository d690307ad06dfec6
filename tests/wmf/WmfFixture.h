#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>

#include <initializer_list>

namespace mf::test {

// A placeable metafile written record by record: 200 x 150 units at 96 units
// per inch (so 200 x 150 pixels), holding
//   - an ellipse in (10,10)-(90,70) filled red, outlined black,
//   - a triangle (110,70) (190,70) (150,10) filled blue,
//   - the text "Hi WMF" in black at (10,100), 20 units high,
//   - a 4 x 4 green bitmap stretched over (120,100)-(180,140).
struct WmfFixture {
    static QByteArray bytes();
    static constexpr int width = 200;
    static constexpr int height = 150;
    static QRect textArea() { return QRect(10, 98, 90, 26); }
};

// Little-endian words and a COLORREF, for records' parameters.
QByteArray wmfWords(std::initializer_list<int> values);
QByteArray wmfColor(QColor c);

// Little-endian record writer for hand-made metafiles.
class WmfWriter {
public:
    void u16(int v);
    void u32(quint32 v);
    void record(int function, const QByteArray& params);
    // The whole file: placeable header (when frame is not empty), header, records, end record.
    QByteArray finish(QRect frame, int unitsPerInch, int objects);

private:
    QByteArray records_;
    int maxRecordWords_ = 3;
};

} // namespace mf::test
