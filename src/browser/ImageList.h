#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include <list>
#include <unordered_map>

namespace mf {

// Thumbnail images of one fixed size, numbered from 1 in the order added. Every
// picture added is stretched to that size.
//
// Only the pictures used last are held, up to a budget of bytes (and of
// pictures): the list remembers which file each number was made from, and a
// number asked for after its picture was let go is announced by wanted() so
// the picture can be made again and handed back with restore(). Until then
// the number reads as a blank of the list's size.
class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject* parent = nullptr);

    QSize imageSize() const { return size_; }
    // The size can change only while the list is empty.
    bool setImageSize(const QSize& size);

    void clear();
    int count() const { return int(sources_.size()); }
    // Adds the image (stretched to the list's size), made from the file at
    // `source`; returns its number.
    int add(QImage image, const QString& source = QString());
    // A number for a picture not made yet: the first time it is asked for,
    // wanted() asks for it to be made from `source`.
    int addPending(const QString& source);
    // The file behind a number changed: its picture is let go and made
    // again when next asked for.
    void remake(int number);
    // Image number n (from 1); a null pixmap when there is none, or while it
    // is being made again (wanted() has asked for it).
    QPixmap image(int number);
    // A blank of the list's size, for a number whose picture is on its way.
    QPixmap placeholder() const;
    // The picture of a number asked for by wanted(); any other is dropped.
    void restore(int number, QImage image);
    QString source(int number) const;

    void setDevicePixelRatio(qreal dpr) { dpr_ = dpr; }
    qreal devicePixelRatio() const { return dpr_; }

    // What may be held at once; the older pictures beyond it are let go.
    void setBudget(qint64 bytes, int pictures);
    int heldCount() const { return int(held_.size()); }
    qint64 heldBytes() const { return bytes_; }

signals:
    // Number n's picture was let go and has been asked for; it comes back
    // through restore().
    void wanted(int number, const QString& source);
    // Number n's picture is back.
    void restored(int number);

private:
    struct Held {
        QPixmap pixmap;
        std::list<int>::iterator use;
    };
    QPixmap toPixmap(QImage image) const;
    void hold(int number, QPixmap pixmap);
    void trim();

    QSize size_{25, 25};
    qreal dpr_ = 1.0;
    QVector<QString> sources_;
    std::unordered_map<int, Held> held_;
    std::list<int> uses_; // most recent first
    QSet<int> asked_;
    qint64 bytes_ = 0;
    qint64 budgetBytes_;
    int budgetPictures_;
    mutable QPixmap placeholder_;
};

} // namespace mf
