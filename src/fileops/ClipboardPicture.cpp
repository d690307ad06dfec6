/*
 * Builds clipboard data from a decoded picture, drawing it at its natural size when it holds no
 * ready image.
 */
#include "ClipboardPicture.h"

#include "decoder/local/Picture.h"

#include <QMimeData>

namespace mf {

QMimeData* clipboardDataFor(const Picture& picture)
{
    if (picture.isNull())
        return nullptr;
    QImage image = picture.image();
    if (image.isNull())
        image = picture.rendered(picture.naturalSize());
    if (image.isNull())
        return nullptr;
    // Allocated only once an image exists, so the null returns above leak nothing.
    auto* data = new QMimeData;
    data->setImageData(image);
    if (const VectorSource* vector = picture.vectorSource()) {
        const QByteArray bytes = vector->originalBytes();
        if (!bytes.isEmpty())
            data->setData(vector->mimeType(), bytes);
    }
    return data;
}

} // namespace mf
