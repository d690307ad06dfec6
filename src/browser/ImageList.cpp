#include "ImageList.h"

namespace mf {

namespace {

// Enough for the rows of several screens at the largest thumbnails, and every
// row of a large folder at small ones.
constexpr qint64 kBudgetBytes = qint64(80) << 20;
constexpr int kBudgetPictures = 5000;

qint64 bytesOf(const QPixmap& pm)
{
    return qint64(pm.width()) * pm.height() * qMax(1, pm.depth() / 8);
}

} // namespace

ImageList::ImageList(QObject* parent) : QObject(parent), budgetBytes_(kBudgetBytes), budgetPictures_(kBudgetPictures) {}

bool ImageList::setImageSize(const QSize& size)
{
    if (!sources_.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return false;
    size_ = size;
    placeholder_ = QPixmap();
    return true;
}

void ImageList::clear()
{
    sources_.clear();
    held_.clear();
    uses_.clear();
    asked_.clear();
    bytes_ = 0;
}

QPixmap ImageList::toPixmap(QImage image) const
{
    const QSize devSize = size_ * dpr_;
    if (image.size() != devSize)
        image = image.scaled(devSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Moved in: a picture already in the screen's format becomes the pixmap without a copy.
    QPixmap pm = QPixmap::fromImage(std::move(image));
    pm.setDevicePixelRatio(dpr_);
    return pm;
}

int ImageList::add(QImage image, const QString& source)
{
    sources_.append(source);
    const int number = int(sources_.size());
    hold(number, toPixmap(std::move(image)));
    return number;
}

int ImageList::addPending(const QString& source)
{
    sources_.append(source);
    return int(sources_.size());
}

void ImageList::remake(int number)
{
    asked_.remove(number);
    const auto it = held_.find(number);
    if (it == held_.end())
        return;
    bytes_ -= bytesOf(it->second.pixmap);
    uses_.erase(it->second.use);
    held_.erase(it);
}

void ImageList::hold(int number, QPixmap pixmap)
{
    uses_.push_front(number);
    bytes_ += bytesOf(pixmap);
    held_.emplace(number, Held{std::move(pixmap), uses_.begin()});
    trim();
}

void ImageList::trim()
{
    // The picture just held stays, whatever its size.
    while (held_.size() > 1 && (bytes_ > budgetBytes_ || int(held_.size()) > budgetPictures_)) {
        const int oldest = uses_.back();
        uses_.pop_back();
        const auto it = held_.find(oldest);
        bytes_ -= bytesOf(it->second.pixmap);
        held_.erase(it);
    }
}

QPixmap ImageList::image(int number)
{
    if (number < 1 || number > sources_.size())
        return {};
    const auto it = held_.find(number);
    if (it != held_.end()) {
        uses_.splice(uses_.begin(), uses_, it->second.use);
        return it->second.pixmap;
    }
    if (!asked_.contains(number)) {
        asked_.insert(number);
        emit wanted(number, sources_[number - 1]);
    }
    return {};
}

QPixmap ImageList::placeholder() const
{
    if (placeholder_.isNull()) {
        placeholder_ = QPixmap(size_ * dpr_);
        placeholder_.fill(Qt::transparent);
        placeholder_.setDevicePixelRatio(dpr_);
    }
    return placeholder_;
}

void ImageList::restore(int number, QImage image)
{
    // A picture that cannot be made again stays blank (and asked for, so it
    // is not tried on every paint).
    if (image.isNull() || !asked_.remove(number))
        return;
    hold(number, toPixmap(std::move(image)));
    emit restored(number);
}

QString ImageList::source(int number) const
{
    return number >= 1 && number <= sources_.size() ? sources_[number - 1] : QString();
}

void ImageList::setBudget(qint64 bytes, int pictures)
{
    budgetBytes_ = qMax<qint64>(1, bytes);
    budgetPictures_ = qMax(1, pictures);
    trim();
}

} // namespace mf
