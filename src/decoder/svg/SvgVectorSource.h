#pragma once

#include "decoder/local/Picture.h"

#include <QByteArray>

#include <memory>

namespace mf {

class DecodeService;

// An SVG picture: the file's bytes, drawn afresh by a decode worker at
// whatever size it is shown, printed or copied.
class SvgVectorSource : public VectorSource {
public:
    SvgVectorSource(std::shared_ptr<DecodeService> service, QByteArray bytes);

    QImage render(const QSize& size) const override;
    bool paint(QPainter& painter, const QRectF& target) const override;
    QByteArray originalBytes() const override { return bytes_; }
    // image/svg+xml, or its compressed form for an SVGZ's bytes.
    QString mimeType() const override;

private:
    std::shared_ptr<DecodeService> service_;
    QByteArray bytes_;
};

} // namespace mf
