#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

// Picture formats Qt does not write (GIF, multi-size ICO) and a small Windows
// metafile recorder. Each writer returns false when the file cannot be written.

// An 8-bit indexed image (Format_Indexed8, at most 256 colours) as GIF89a.
QByteArray encodeGif(const QImage& indexed);
bool writeGif(const QString& path, const QImage& indexed);

// Several square images (16, 32, 48, ...) as one icon file of 32-bit entries.
QByteArray encodeIco(const QList<QImage>& images);
bool writeIco(const QString& path, const QList<QImage>& images);

// Records drawing commands and writes a placeable metafile. Coordinates are
// logical units; `unitsPerInch` says how large they are.
class WmfRecorder {
public:
    WmfRecorder(int width, int height, int unitsPerInch = 96);

    void setBrush(QColor color); // solid fill
    void setNullBrush();
    void setPen(QColor color, int width); // solid line
    void setNullPen();
    void rectangle(const QRect& r);
    void ellipse(const QRect& r);
    void polygon(const QVector<QPoint>& points);
    void polyline(const QVector<QPoint>& points);

    QByteArray bytes() const;
    bool save(const QString& path) const;

private:
    void record(quint16 function, const QVector<qint16>& params);
    int createObject(); // lowest free slot
    void deleteObject(int slot);

    int width_, height_, unitsPerInch_;
    QByteArray records_;
    quint32 maxRecordWords_ = 0;
    QVector<bool> slots_;
    int pen_ = -1, brush_ = -1;
};
