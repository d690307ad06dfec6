#include "decoder/local/formats/AvifDecode.h"

#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/SharedLibrary.h"

#include <QThread>
#include <QTransform>

#include <avif/avif.h>

#include <algorithm>
#include <memory>

namespace mf::formats {

namespace {

// The functions used, resolved from the library of the ABI built against.
struct AvifApi {
    SharedLibrary lib{"libavif.so.15"};
    decltype(&avifDecoderCreate) create = nullptr;
    decltype(&avifDecoderDestroy) destroy = nullptr;
    decltype(&avifDecoderSetIOMemory) setIOMemory = nullptr;
    decltype(&avifDecoderParse) parse = nullptr;
    decltype(&avifDecoderNextImage) nextImage = nullptr;
    decltype(&avifDecoderReset) reset = nullptr;
    decltype(&avifRGBImageSetDefaults) rgbDefaults = nullptr;
    decltype(&avifImageYUVToRGB) yuvToRgb = nullptr;
    decltype(&avifCodecName) codecName = nullptr;
    decltype(&avifCropRectConvertCleanApertureBox) cleanAperture = nullptr;
    bool usable = false;
    bool haveDav1d = false;

    AvifApi()
    {
        lib.resolve(create, "avifDecoderCreate");
        lib.resolve(destroy, "avifDecoderDestroy");
        lib.resolve(setIOMemory, "avifDecoderSetIOMemory");
        lib.resolve(parse, "avifDecoderParse");
        lib.resolve(nextImage, "avifDecoderNextImage");
        lib.resolve(reset, "avifDecoderReset");
        lib.resolve(rgbDefaults, "avifRGBImageSetDefaults");
        lib.resolve(yuvToRgb, "avifImageYUVToRGB");
        lib.resolve(codecName, "avifCodecName");
        lib.resolve(cleanAperture, "avifCropRectConvertCleanApertureBox");
        usable = lib.complete();
        haveDav1d = usable && codecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE) != nullptr;
    }
};

const AvifApi& api()
{
    static const AvifApi instance;
    return instance;
}

Failure failureOf(avifResult r)
{
    switch (r) {
    case AVIF_RESULT_TRUNCATED_DATA:
        return incomplete();
    case AVIF_RESULT_OUT_OF_MEMORY:
        return outOfMemory();
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
        return missingLibrary("AVIF", "libdav1d6");
    default:
        return damaged();
    }
}

// The container's transformations, which the library leaves to its caller,
// in the order HEIF applies them: the clean aperture (a crop box) first, then
// the rotation (a quarter turn anticlockwise per step), then the mirroring. A
// crop box the standard does not allow (off the picture, or splitting its
// chroma samples) is ignored, as other readers ignore it: the whole picture
// shows.
QImage transformed(QImage image, const avifImage& a, const AvifApi& api)
{
    if (a.transformFlags & AVIF_TRANSFORM_CLAP) {
        avifCropRect crop{};
        avifDiagnostics diagnostics{};
        if (api.cleanAperture(&crop, &a.clap, a.width, a.height, a.yuvFormat, &diagnostics) && crop.width > 0 &&
            crop.height > 0 && (crop.width != a.width || crop.height != a.height))
            image = image.copy(int(crop.x), int(crop.y), int(crop.width), int(crop.height));
    }
    if ((a.transformFlags & AVIF_TRANSFORM_IROT) && (a.irot.angle & 3))
        image = image.transformed(QTransform().rotate(-90.0 * (a.irot.angle & 3)));
    if (a.transformFlags & AVIF_TRANSFORM_IMIR)
        image = a.imir.mode == 0 ? image.mirrored(false, true) : image.mirrored(true, false);
    return image;
}

using Decoder = std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)>;

// A decoder over the bytes, parsed: the file's images counted, their size
// known and within maxPixels.
DecodeResult openDecoder(const AvifApi& a, QByteArrayView bytes, qint64 maxPixels, Decoder& decoder)
{
    if (!a.usable)
        return missingLibrary("AVIF", "libavif15");
    if (a.codecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE) == nullptr)
        return missingLibrary("AVIF", "libdav1d6");
    decoder = Decoder(a.create(), a.destroy);
    if (!decoder)
        return outOfMemory();
    avifDecoder* d = decoder.get();
    d->codecChoice = a.haveDav1d ? AVIF_CODEC_CHOICE_DAV1D : AVIF_CODEC_CHOICE_AUTO;
    d->maxThreads = std::clamp(QThread::idealThreadCount(), 1, 4);
    // The library takes no limit above its default (16384 x 16384 pixels).
    d->imageSizeLimit = quint32(std::min<qint64>(maxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    d->strictFlags = AVIF_STRICT_DISABLED; // files from older encoders omit optional boxes
    d->ignoreExif = AVIF_TRUE;
    d->ignoreXMP = AVIF_TRUE;
    avifResult r = a.setIOMemory(d, reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()));
    if (r != AVIF_RESULT_OK)
        return failureOf(r);
    if ((r = a.parse(d)) != AVIF_RESULT_OK)
        return failureOf(r);
    if (qint64(d->image->width) * d->image->height > maxPixels)
        return tooLarge();
    return Picture();
}

// The image the decoder has just decoded, as every AVIF picture is shown.
DecodeResult converted(const AvifApi& a, const avifImage* image, const QSize& requested)
{
    if (image->width == 0 || image->height == 0 || image->width > 0x7fffffff || image->height > 0x7fffffff)
        return damaged();

    avifRGBImage rgb;
    a.rgbDefaults(&rgb, image);
    const bool deep = image->depth > 8;
    // Byte order RGBA: the one layout the library converts every matrix to.
    QImage pixels(int(image->width), int(image->height), deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (pixels.isNull())
        return outOfMemory();
    rgb.depth = deep ? 16 : 8;
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.pixels = pixels.bits();
    rgb.rowBytes = quint32(pixels.bytesPerLine());
    if (const avifResult r = a.yuvToRgb(image, &rgb); r != AVIF_RESULT_OK)
        return failureOf(r);
    if (!image->alphaPlane && !deep)
        pixels.reinterpretAsFormat(QImage::Format_RGBX8888);

    ColourDescription colour;
    if (image->icc.size > 0)
        colour.icc = QByteArray(reinterpret_cast<const char*>(image->icc.data), qsizetype(image->icc.size));
    colour.primaries = int(image->colorPrimaries);
    colour.transfer = int(image->transferCharacteristics);
    return finishPicture(transformed(std::move(pixels), *image, a), colour, requested);
}

} // namespace

DecodeResult decodeAvif(QByteArrayView bytes, const QSize& requested, qint64 maxPixels)
{
    const AvifApi& a = api();
    Decoder decoder(nullptr, a.destroy);
    if (DecodeResult opened = openDecoder(a, bytes, maxPixels, decoder); isError(opened))
        return opened;
    if (const avifResult r = a.nextImage(decoder.get()); r != AVIF_RESULT_OK)
        return failureOf(r);
    return converted(a, decoder->image, requested);
}

struct AvifFrames::State {
    QByteArray bytes; // the decoder reads them where they are
    Decoder decoder{nullptr, nullptr};
};

AvifFrames::AvifFrames() = default;
AvifFrames::~AvifFrames() = default;

std::unique_ptr<AvifFrames> AvifFrames::open(const QByteArray& bytes, qint64 maxPixels)
{
    const AvifApi& a = api();
    auto frames = std::unique_ptr<AvifFrames>(new AvifFrames);
    frames->state_ = std::make_unique<State>();
    State& s = *frames->state_;
    s.bytes = bytes;
    s.decoder = Decoder(nullptr, a.destroy);
    if (isError(openDecoder(a, s.bytes, maxPixels, s.decoder)) || s.decoder->imageCount < 2)
        return nullptr;
    frames->count_ = s.decoder->imageCount;
    frames->size_ = QSize(int(s.decoder->image->width), int(s.decoder->image->height));
    return frames;
}

bool AvifFrames::next(QImage& frame, int& delayMs)
{
    const AvifApi& a = api();
    avifDecoder* d = state_->decoder.get();
    if (a.nextImage(d) != AVIF_RESULT_OK)
        return false;
    const DecodeResult r = converted(a, d->image, QSize());
    if (isError(r))
        return false;
    frame = pictureOf(r).image();
    delayMs = int(std::clamp(d->imageTiming.duration * 1000.0 + 0.5, 0.0, 3'600'000.0));
    return true;
}

bool AvifFrames::rewind()
{
    // The decoder's first image comes again after a reset.
    return api().reset(state_->decoder.get()) == AVIF_RESULT_OK;
}

} // namespace mf::formats
