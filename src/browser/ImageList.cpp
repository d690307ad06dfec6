#include "ImageList.h"

namespace mf {

bool ImageList::setImageSize(const QSize& size)
{
    if (!images_.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return false;
    size_ = size;
    return true;
}

int ImageList::add(const QImage& image)
{
    const QSize devSize = size_ * dpr_;
    QImage scaled =
        image.size() == devSize ? image : image.scaled(devSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pm = QPixmap::fromImage(scaled);
    pm.setDevicePixelRatio(dpr_);
    images_.append(pm);
    return int(images_.size());
}

QPixmap ImageList::image(int number) const
{
    if (number < 1 || number > images_.size())
        return {};
    return images_[number - 1];
}

} // namespace mf
