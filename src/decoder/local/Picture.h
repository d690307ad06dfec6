#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QRectF;

namespace mf {

// Metafile: any picture drawn from a description (a WMF or an SVG).
enum class PictureKind { None, Raster, Icon, Metafile };

// A picture drawn from a description rather than stored pixels (a metafile,
// an SVG): it renders afresh at whatever size it is shown, so it stays sharp.
class VectorSource {
public:
    virtual ~VectorSource() = default;
    // Renders the whole picture into an image of exactly this size, or a null
    // image on failure.
    virtual QImage render(const QSize& size) const = 0;
    // Paints the whole picture into the rectangle (printing, high resolution).
    virtual bool paint(QPainter& painter, const QRectF& target) const = 0;
    // The file's own bytes and the clipboard type they go under.
    virtual QByteArray originalBytes() const = 0;
    virtual QString mimeType() const = 0;

protected:
    // Paints by rendering at the target's size in device pixels; a target
    // larger than maxSide or maxPixels (a printer page at high resolution)
    // is drawn from the largest rendering allowed.
    bool paintRendered(QPainter& painter, const QRectF& target, int maxSide, qint64 maxPixels) const;
};

// One decoded picture: its kind, its natural size and either its pixels or a
// vector source. Copies are cheap (implicitly shared image, shared source).
class Picture {
public:
    Picture() = default;
    Picture(PictureKind kind, QImage image, QSize naturalSize);
    Picture(std::shared_ptr<const VectorSource> source, QSize naturalSize, QImage preview = {});

    bool isNull() const { return kind_ == PictureKind::None; }
    PictureKind kind() const { return kind_; }

    // Natural size in pixels, and in twips (15 per pixel).
    QSize naturalSize() const { return naturalSize_; }
    QSizeF naturalSizeTwips() const;

    // The pixels as decoded. For a raster picture decoded at a requested size
    // this is that size; for a metafile it is a rendering at the requested (or
    // natural) size.
    const QImage& image() const { return image_; }

    // The picture at this size: a raster is scaled smoothly from its pixels, a
    // metafile or an SVG is rendered afresh (unless its pixels are that size).
    QImage rendered(const QSize& size) const;

    // The pixels scaled smoothly to this size. A picture of colour-map pixels
    // is made 32-bit first: Qt scales 1-bit pixels into 1-bit pixels, which
    // dithers a blend back to the two colours (or to black and white).
    static QImage scaledSmoothly(const QImage& image, const QSize& size);
    // The size that fits a box, proportions kept; empty when the picture is
    // no larger than the box (or its size is not known).
    static QSize fitInside(const QSize& natural, const QSize& box);

    // Paints the whole picture into the rectangle.
    void paint(QPainter& painter, const QRectF& target) const;

    const VectorSource* vectorSource() const { return source_.get(); }

    // What a caption says of the picture beside its size and type: for a
    // metafile that draws nothing, that it is an empty picture. Empty for
    // every other picture.
    QString note() const { return note_; }
    void setNote(const QString& note) { note_ = note; }

private:
    PictureKind kind_ = PictureKind::None;
    QImage image_;
    QSize naturalSize_;
    std::shared_ptr<const VectorSource> source_;
    QString note_;
};

// Lets go of a picture on a worker thread: the last reference to a large
// picture's pixels frees tens of megabytes, which is slow enough to stall the
// window when it happens on the user-interface thread.
void releaseInBackground(Picture&& picture);

} // namespace mf
