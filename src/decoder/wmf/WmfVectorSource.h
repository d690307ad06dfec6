#pragma once

#include "decoder/Picture.h"

#include <QByteArray>
#include <QSize>

namespace mf::wmf {

// A metafile picture: the file's bytes, rendered afresh by the render helper
// at whatever size it is shown, printed or copied.
class WmfVectorSource : public VectorSource {
public:
    WmfVectorSource(QByteArray bytes, QSize naturalSize);

    QImage render(const QSize& size) const override;
    bool paint(QPainter& painter, const QRectF& target) const override;
    QByteArray originalBytes() const override { return bytes_; }
    QString mimeType() const override;

private:
    QByteArray bytes_;
    QSize naturalSize_;
};

} // namespace mf::wmf
