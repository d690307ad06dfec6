#include "decoder/local/animation/FrameSource.h"

#include "decoder/local/DamageCheck.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/animation/ApngParse.h"
#include "decoder/local/formats/AvifDecode.h"
#include "decoder/local/formats/DisplayColour.h"
#include "decoder/local/formats/JxlDecode.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace mf {

namespace {

QImage shown(const QImage& frame, const QSize& size)
{
    QImage out = frame.size() == size ? frame : frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return toDisplaySrgb(std::move(out));
}

// A source whose library or reader gives each frame whole, at the canvas
// size: the frame shown is that one, fitted to the box.
class WholeFrameSource : public FrameSource {
public:
    explicit WholeFrameSource(const QSize& box) : box_(box) {}
    AnimationInfo info() const override { return info_; }
    bool next(QImage& frame, int& delayMs) override
    {
        QImage image;
        if (!read(image, delayMs))
            return false;
        frame = shown(image, FrameSource::frameSize(info_.canvas, box_));
        return true;
    }
    bool skip() override
    {
        QImage image;
        int delayMs = 0;
        return read(image, delayMs);
    }

protected:
    // The next frame at the canvas size, and how long it shows.
    virtual bool read(QImage& image, int& delayMs) = 0;

    AnimationInfo info_;

private:
    QSize box_;
};

// GIF and WebP: Qt's readers compose each frame on the canvas themselves
// (disposal and blending as the formats say).
class ReaderSource : public WholeFrameSource {
public:
    ReaderSource(const QByteArray& bytes, const char* format, const QSize& box)
        : WholeFrameSource(box), bytes_(bytes), format_(format)
    {
        rewind();
        info_.frameCount = reader_->imageCount();
        info_.canvas = reader_->size();
        // Qt counts the repeats after the first play, -1 for ever.
        const int loops = reader_->loopCount();
        info_.plays = loops < 0 ? 0 : loops + 1;
    }
    void rewind() override
    {
        reader_.reset();
        buffer_ = std::make_unique<QBuffer>();
        buffer_->setData(bytes_);
        buffer_->open(QIODevice::ReadOnly);
        reader_ = std::make_unique<QImageReader>(buffer_.get(), format_);
        reader_->setAutoDetectImageFormat(false);
    }

private:
    // The reader composes every frame on the canvas: the ones passed over
    // too, as the later ones are drawn over them.
    bool read(QImage& image, int& delayMs) override
    {
        local::countDecodedHere();
        image = reader_->read();
        if (image.isNull())
            return false;
        delayMs = reader_->nextImageDelay();
        return image.size() == info_.canvas; // else a reader that does not compose on the canvas
    }

    QByteArray bytes_;
    QByteArray format_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QImageReader> reader_;
};

// APNG: each frame is a small PNG stream of its own, decoded by Qt's PNG
// reader and composed here.
class ApngSource : public FrameSource {
public:
    ApngSource(const QByteArray& bytes, ApngStructure structure, const QSize& box)
        : bytes_(bytes), s_(std::move(structure)), box_(box)
    {
        info_.frameCount = int(s_.frames.size());
        info_.canvas = s_.canvas;
        info_.plays = s_.plays;
        rewind();
    }
    AnimationInfo info() const override { return info_; }
    bool next(QImage& frame, int& delayMs) override { return advance(&frame, delayMs); }
    bool skip() override
    {
        int delayMs = 0;
        return advance(nullptr, delayMs);
    }
    void rewind() override
    {
        index_ = 0;
        canvas_ = QImage(s_.canvas, QImage::Format_ARGB32_Premultiplied);
        canvas_.fill(Qt::transparent);
    }

private:
    // Draws the next frame on the canvas, gives it (when frame is not null)
    // and makes the canvas ready for the one after.
    bool advance(QImage* frame, int& delayMs)
    {
        if (index_ >= s_.frames.size() || canvas_.isNull())
            return false;
        local::countDecodedHere();
        const ApngFrame& f = s_.frames[index_++];
        QImage part;
        part.loadFromData(s_.framePng(bytes_, f), "png");
        if (part.isNull() || part.size() != f.region.size())
            return false;
        const QImage previous = f.dispose == 2 ? canvas_.copy(f.region) : QImage();
        {
            QPainter p(&canvas_);
            p.setCompositionMode(f.blendOver ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
            p.drawImage(f.region.topLeft(), part);
        }
        if (frame)
            *frame = shown(canvas_, FrameSource::frameSize(info_.canvas, box_));
        delayMs = f.delayMs;
        // Made ready for the next frame as this one says.
        if (f.dispose == 1) {
            QPainter p(&canvas_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(f.region, Qt::transparent);
        } else if (f.dispose == 2) {
            QPainter p(&canvas_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(f.region.topLeft(), previous);
        }
        return true;
    }

    QByteArray bytes_;
    ApngStructure s_;
    QSize box_;
    AnimationInfo info_;
    size_t index_ = 0;
    QImage canvas_;
};

// AVIF sequences and animated JPEG XL: their libraries give each frame
// whole, at the canvas size.
template <typename Frames> class LibrarySource : public WholeFrameSource {
public:
    LibrarySource(std::unique_ptr<Frames> frames, int plays, const QSize& box)
        : WholeFrameSource(box), frames_(std::move(frames))
    {
        info_.frameCount = frames_->count();
        info_.canvas = frames_->size();
        info_.plays = plays;
    }
    void rewind() override { rewound_ = frames_->rewind(); }

private:
    bool read(QImage& image, int& delayMs) override
    {
        local::countDecodedHere();
        return rewound_ && frames_->next(image, delayMs) && image.size() == info_.canvas;
    }

    std::unique_ptr<Frames> frames_;
    bool rewound_ = true;
};

// Whether an ISO media file's type box lists the image-sequence brand.
bool listsSequenceBrand(QByteArrayView head)
{
    if (head.size() < 16 || head.sliced(4, 4) != "ftyp")
        return false;
    const qsizetype size = (qsizetype(uchar(head[0])) << 24) | (qsizetype(uchar(head[1])) << 16) |
                           (qsizetype(uchar(head[2])) << 8) | uchar(head[3]);
    const qsizetype end = qMin(size, head.size());
    for (qsizetype pos = 8; pos + 4 <= end; pos += 4)
        if (pos != 12 && head.sliced(pos, 4) == "avis") // (12: the minor version)
            return true;
    return false;
}

} // namespace

QSize FrameSource::frameSize(const QSize& canvas, const QSize& box)
{
    if (box.isEmpty() || (canvas.width() <= box.width() && canvas.height() <= box.height()))
        return canvas;
    return canvas.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool FrameSource::mayAnimate(QByteArrayView head)
{
    switch (detectFormat(head.first(qMin<qsizetype>(head.size(), 64)))) {
    case PictureFormat::Gif:
        return true;
    case PictureFormat::Webp:
        // The extended header's animation flag; a simple WebP is one picture.
        return head.size() < 21 || (head.sliced(12, 4) == "VP8X" && (uchar(head[20]) & 0x02));
    case PictureFormat::Avif:
        return listsSequenceBrand(head);
    case PictureFormat::Jxl:
        return true; // its animation flag lies in bit-packed headers: the worker reads them
    case PictureFormat::Png:
        // Chunks up to the image data: acTL must come before it.
        for (qsizetype pos = 8; pos + 8 <= head.size();) {
            const QByteArrayView type = head.sliced(pos + 4, 4);
            if (type == "acTL")
                return true;
            if (type == "IDAT")
                return false;
            const quint32 length = (quint32(uchar(head[pos])) << 24) | (quint32(uchar(head[pos + 1])) << 16) |
                                   (quint32(uchar(head[pos + 2])) << 8) | uchar(head[pos + 3]);
            if (length > 0x7fffffff)
                return false;
            pos += 12 + qsizetype(length);
        }
        return true; // the head ends first: read on
    default:
        return false;
    }
}

std::unique_ptr<FrameSource> FrameSource::open(const QByteArray& bytes, const QSize& box, qint64 maxPixels)
{
    const PictureFormat format = detectFormat(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 64)));
    std::unique_ptr<FrameSource> source;
    if (format == PictureFormat::Png) {
        ApngStructure s = parseApng(bytes, maxPixels);
        if (!s.animated || !s.sound || s.frames.size() < 2)
            return nullptr;
        source = std::make_unique<ApngSource>(bytes, std::move(s), box);
    } else if (format == PictureFormat::Gif || format == PictureFormat::Webp) {
        // The structure is checked as for any picture before a reader sees it.
        const PictureCheck check = checkPicture(format, bytes, maxPixels);
        if (check.verdict != PictureCheck::Verdict::Sound)
            return nullptr;
        source = std::make_unique<ReaderSource>(bytes, format == PictureFormat::Gif ? "gif" : "webp", box);
    } else if (format == PictureFormat::Avif || format == PictureFormat::Jxl) {
        if (formats::checkWholeFile(format, bytes, maxPixels).verdict != PictureCheck::Verdict::Sound)
            return nullptr;
        if (format == PictureFormat::Avif) {
            // The library of this ABI reads no repetition count: sequences play for ever.
            if (auto frames = formats::AvifFrames::open(bytes, maxPixels))
                source = std::make_unique<LibrarySource<formats::AvifFrames>>(std::move(frames), 0, box);
        } else if (auto frames = formats::JxlFrames::open(bytes, maxPixels)) {
            const int plays = frames->plays();
            source = std::make_unique<LibrarySource<formats::JxlFrames>>(std::move(frames), plays, box);
        }
        if (!source)
            return nullptr;
    } else {
        return nullptr;
    }
    const AnimationInfo info = source->info();
    if (info.frameCount < 2 || info.canvas.isEmpty() ||
        qint64(info.canvas.width()) > maxPixels / qMax(1, info.canvas.height()))
        return nullptr;
    return source;
}

} // namespace mf
