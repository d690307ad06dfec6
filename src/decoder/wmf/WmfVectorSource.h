#pragma once

#include "decoder/local/Picture.h"

#include <QByteArray>
#include <QSize>

#include <memory>

namespace mf::wmf {

class MetafileClient;

// A metafile picture: the file's bytes, rendered afresh by the render helper
// at whatever size it is shown, printed or copied.
class WmfVectorSource : public VectorSource {
public:
    WmfVectorSource(std::shared_ptr<MetafileClient> client, QByteArray bytes, QSize naturalSize);

    QImage render(const QSize& size) const override;
    bool paint(QPainter& painter, const QRectF& target) const override;
    QByteArray originalBytes() const override { return bytes_; }
    QString mimeType() const override;

private:
    std::shared_ptr<MetafileClient> client_;
    QByteArray bytes_;
    QSize naturalSize_;
};

} // namespace mf::wmf
