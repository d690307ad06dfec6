#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QVector>

namespace mf {

// Thumbnail images of one fixed size, numbered from 1 in the order added. Every
// picture added is stretched to that size.
class ImageList {
public:
    QSize imageSize() const { return size_; }
    // The size can change only while the list is empty.
    bool setImageSize(const QSize& size);

    void clear() { images_.clear(); }
    int count() const { return int(images_.size()); }
    // Adds the image (stretched to the list's size); returns its number.
    int add(const QImage& image);
    // Image number n (from 1); a null pixmap when there is none.
    QPixmap image(int number) const;

    void setDevicePixelRatio(qreal dpr) { dpr_ = dpr; }
    qreal devicePixelRatio() const { return dpr_; }

private:
    QSize size_{25, 25};
    qreal dpr_ = 1.0;
    QVector<QPixmap> images_;
};

} // namespace mf
