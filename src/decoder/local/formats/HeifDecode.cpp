/*
 * Decodes the primary image of a HEIF file through libheif, which is opened at run time.
 * decodeHeif reads the container from memory, checks the picture's area before any pixels are
 * decoded, and collects its colour description. When a size is asked for, a large enough embedded
 * thumbnail is tried first, and the whole picture is decoded if none fits or the thumbnail fails.
 * Either way decodeHandle copies the library's pixels into a QImage, and finishPicture scales and
 * converts it. Library objects are held by owners that release them on every return path.
 */
#include "decoder/local/formats/HeifDecode.h"

#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/SharedLibrary.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <variant>

namespace mf::formats {

namespace {

// The library's entry points, looked up by name. The header supplies only their types through
// decltype, so the program needs no link to libheif. The pointers may be called only when usable
// is true, which decodeHeif checks before it does anything else.
struct HeifApi {
    SharedLibrary lib{"libheif.so.1"};
    decltype(&heif_init) init = nullptr;
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setSizeLimit = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) read = nullptr;
    decltype(&heif_context_get_primary_image_handle) primary = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) width = nullptr;
    decltype(&heif_image_handle_get_height) height = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) hasAlpha = nullptr;
    decltype(&heif_image_handle_get_luma_bits_per_pixel) lumaBits = nullptr;
    decltype(&heif_image_handle_get_color_profile_type) profileType = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile_size) iccSize = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile) icc = nullptr;
    decltype(&heif_image_handle_get_nclx_color_profile) nclx = nullptr;
    decltype(&heif_nclx_color_profile_free) nclxFree = nullptr;
    decltype(&heif_decode_image) decode = nullptr;
    decltype(&heif_image_get_plane_readonly) plane = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_bits_per_pixel_range) imageBits = nullptr;
    decltype(&heif_have_decoder_for_format) haveDecoder = nullptr;
    decltype(&heif_image_handle_get_number_of_thumbnails) thumbnailCount = nullptr;
    decltype(&heif_image_handle_get_list_of_thumbnail_IDs) thumbnailIds = nullptr;
    decltype(&heif_image_handle_get_thumbnail) thumbnail = nullptr;
    bool usable = false;

    HeifApi()
    {
        lib.resolve(init, "heif_init");
        lib.resolve(contextAlloc, "heif_context_alloc");
        lib.resolve(contextFree, "heif_context_free");
        lib.resolve(setSizeLimit, "heif_context_set_maximum_image_size_limit");
        lib.resolve(read, "heif_context_read_from_memory_without_copy");
        lib.resolve(primary, "heif_context_get_primary_image_handle");
        lib.resolve(handleRelease, "heif_image_handle_release");
        lib.resolve(width, "heif_image_handle_get_width");
        lib.resolve(height, "heif_image_handle_get_height");
        lib.resolve(hasAlpha, "heif_image_handle_has_alpha_channel");
        lib.resolve(lumaBits, "heif_image_handle_get_luma_bits_per_pixel");
        lib.resolve(profileType, "heif_image_handle_get_color_profile_type");
        lib.resolve(iccSize, "heif_image_handle_get_raw_color_profile_size");
        lib.resolve(icc, "heif_image_handle_get_raw_color_profile");
        lib.resolve(nclx, "heif_image_handle_get_nclx_color_profile");
        lib.resolve(nclxFree, "heif_nclx_color_profile_free");
        lib.resolve(decode, "heif_decode_image");
        lib.resolve(plane, "heif_image_get_plane_readonly");
        lib.resolve(imageRelease, "heif_image_release");
        lib.resolve(imageWidth, "heif_image_get_width");
        lib.resolve(imageHeight, "heif_image_get_height");
        lib.resolve(imageBits, "heif_image_get_bits_per_pixel_range");
        lib.resolve(haveDecoder, "heif_have_decoder_for_format");
        lib.resolve(thumbnailCount, "heif_image_handle_get_number_of_thumbnails");
        lib.resolve(thumbnailIds, "heif_image_handle_get_list_of_thumbnail_IDs");
        lib.resolve(thumbnail, "heif_image_handle_get_thumbnail");
        // Asked after the last lookup, so that the answer covers all the names above; init is
        // itself one of those pointers and must not be called before this.
        usable = lib.complete();
        if (usable)
            init(nullptr); // loads the library's decoder plugins; held for the program's life
    }
};

const HeifApi& api()
{
    // A local static is built once, on first use, even when several threads arrive together, so
    // the library is opened and initialised a single time.
    static const HeifApi instance;
    return instance;
}

Failure failureOf(const heif_error& e)
{
    if (e.code == heif_error_Memory_allocation_error)
        return outOfMemory();
    // Here libheif itself is present but has no decoder for the codec, so the package named
    // differs from the one decodeHeif names when the library is absent.
    if (e.code == heif_error_Unsupported_feature && e.subcode == heif_suberror_Unsupported_codec)
        return missingLibrary("HEIF", "libde265-0");
    if (e.subcode == heif_suberror_End_of_data)
        return incomplete();
    return damaged();
}

using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// An image's colour description: its ICC profile or its coded primaries and
// transfer; false when it has neither.
bool colourOf(const HeifApi& a, heif_image_handle* handle, ColourDescription& colour)
{
    const heif_color_profile_type type = a.profileType(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t n = a.iccSize(handle);
        // The size comes from the file, so an empty profile or one of 64 MiB and more is passed
        // over before memory is set aside for it.
        if (n > 0 && n < (64u << 20)) {
            colour.icc.resize(qsizetype(n));
            // A failed read must not leave a buffer of the right size with wrong contents, since a
            // profile that is not empty takes precedence over the coded description.
            if (a.icc(handle, colour.icc.data()).code != heif_error_Ok)
                colour.icc.clear();
        }
        return !colour.icc.isEmpty();
    }
    if (type == heif_color_profile_type_nclx) {
        heif_color_profile_nclx* profile = nullptr;
        // The library allocates this profile and the caller must free it; the two codes are copied
        // out first.
        if (a.nclx(handle, &profile).code == heif_error_Ok && profile) {
            colour.primaries = int(profile->color_primaries);
            colour.transfer = int(profile->transfer_characteristics);
            a.nclxFree(profile);
            return true;
        }
    }
    return false;
}

// Proportions within this fraction count as the same.
constexpr double kAspectSlack = 0.02;

// The smallest thumbnail the file embeds for the image that is at least
// `wanted`, of the image's proportions (`size`, as shown) and with its
// transparency, if it has any; none otherwise.
// Phones store one with every photo, a few hundred pixels wide: a list's or a
// preview's picture then decodes from it rather than from the whole photo.
Handle thumbnailFor(const HeifApi& a, heif_image_handle* image, const QSize& size, const QSize& wanted)
{
    Handle best(nullptr, a.handleRelease);
    constexpr int kMaxThumbnails = 16;
    heif_item_id ids[kMaxThumbnails];
    const int count = a.thumbnailIds(image, ids, std::min(a.thumbnailCount(image), kMaxThumbnails));
    // Needs a height above zero, which decodeHeif has checked before calling.
    const double aspect = double(size.width()) / size.height();
    for (int i = 0; i < count; ++i) {
        heif_image_handle* raw = nullptr;
        if (a.thumbnail(image, ids[i], &raw).code != heif_error_Ok || !raw)
            continue;
        // Owned before the tests below, so that a rejected thumbnail is released by the continue.
        Handle candidate(raw, a.handleRelease);
        const int w = a.width(raw);
        const int h = a.height(raw);
        // Both sides must reach the wanted size, so the thumbnail is never enlarged. The height is
        // tested before it divides. For a 4000x3000 picture, 320x240 has the same aspect and
        // passes, while 320x212 is about 13% wider in proportion and is rejected.
        if (w < wanted.width() || h < wanted.height() || h <= 0 || w > size.width() || h > size.height() ||
            qAbs(double(w) / h / aspect - 1.0) > kAspectSlack || a.hasAlpha(raw) != a.hasAlpha(image))
            continue;
        // Keeps the smallest by area: for 200x150 wanted, thumbnails of 160x120, 320x240 and
        // 640x480 leave 320x240. The move releases the previous best.
        if (!best || qint64(w) * h < qint64(a.width(best.get())) * a.height(best.get()))
            best = std::move(candidate);
    }
    return best;
}

// Decodes one image (the primary or a thumbnail) to pixels turned as the
// container says.
std::variant<QImage, Failure> decodeHandle(const HeifApi& a, heif_image_handle* handle, qint64 maxPixels)
{
    const bool alpha = a.hasAlpha(handle);
    const bool deep = a.lumaBits(handle) > 8;
    // Deep pictures are asked for with four channels even without alpha, to match Format_RGBA64.
    // That format holds native 16-bit numbers, hence the choice by byte order.
    const heif_chroma chroma = deep ? (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? heif_chroma_interleaved_RRGGBBAA_LE
                                                                       : heif_chroma_interleaved_RRGGBBAA_BE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* rawImage = nullptr;
    const heif_error e = a.decode(handle, &rawImage, heif_colorspace_RGB, chroma, nullptr);
    if (e.code != heif_error_Ok)
        return failureOf(e);
    std::unique_ptr<heif_image, decltype(a.imageRelease)> image(rawImage, a.imageRelease);
    int stride = 0;
    const uint8_t* plane = a.plane(rawImage, heif_channel_interleaved, &stride);
    // The decoded size: the item's, turned by the container's rotation.
    const qint64 outW = a.imageWidth(rawImage, heif_channel_interleaved);
    const qint64 outH = a.imageHeight(rawImage, heif_channel_interleaved);
    // The decoded image is measured again, as its size need not be the one the handle gave.
    // Dividing maxPixels avoids a product that could overflow.
    if (!plane || stride <= 0 || outW <= 0 || outH <= 0 || outW > maxPixels / outH)
        return damaged();
    const QImage::Format format =
        deep ? QImage::Format_RGBA64 : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage pixels(int(outW), int(outH), format);
    if (pixels.isNull())
        return outOfMemory();
    const qsizetype rowBytes = qsizetype(outW) * (deep ? 8 : alpha ? 4 : 3);
    // A stride shorter than a row would make the copy below read beyond the plane.
    if (stride < rowBytes)
        return damaged();
    // Copied row by row because the two strides can differ: QImage pads each row to 4 bytes, so 5
    // RGB pixels take 16 bytes there, not 15. The plane belongs to the library's image and goes
    // with it.
    for (int y = 0; y < int(outH); ++y)
        std::memcpy(pixels.scanLine(y), plane + qsizetype(y) * stride, size_t(rowBytes));
    // Deeper samples come at their own range (0 to 1023 at 10 bits, alpha
    // too): widened to 16 bits, the top bits repeated below so that the
    // largest value becomes 65535.
    const int bits = deep ? a.imageBits(rawImage, heif_channel_interleaved) : 8;
    // This range also keeps both shift counts below from going negative.
    if (deep && (bits < 9 || bits > 16))
        return damaged();
    if (deep && bits < 16) {
        for (int y = 0; y < int(outH); ++y) {
            auto* sample = reinterpret_cast<quint16*>(pixels.scanLine(y));
            for (qint64 i = 0; i < outW * 4; ++i) {
                // Clamped first, since a value above the range would lose its top bits in the
                // 16-bit result.
                const quint32 v = std::min<quint32>(sample[i], (1u << bits) - 1);
                // At 10 bits, 1023 gives 65472 | 63 = 65535, and 512 gives 32768 | 32 = 32800;
                // zero stays zero.
                sample[i] = quint16((v << (16 - bits)) | (v >> (2 * bits - 16)));
            }
        }
    }
    return pixels;
}

} // namespace

DecodeResult decodeHeif(QByteArrayView bytes, const QSize& requested, qint64 maxPixels)
{
    const HeifApi& a = api();
    if (!a.usable)
        return missingLibrary("HEIF", "libheif1");
    // Declared before the image handle, so that it is destroyed after it.
    std::unique_ptr<heif_context, decltype(a.contextFree)> context(a.contextAlloc(), a.contextFree);
    if (!context)
        return outOfMemory();
    // The library's limit is on each side; the area is checked below.
    a.setSizeLimit(context.get(), int(std::min<qint64>(maxPixels, 1 << 30)));
    // The library reads straight from the caller's bytes, which must stay valid as long as the
    // context does; here both last for the whole call.
    heif_error e = a.read(context.get(), bytes.data(), size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok)
        return failureOf(e);
    heif_image_handle* rawHandle = nullptr;
    e = a.primary(context.get(), &rawHandle);
    if (e.code != heif_error_Ok)
        return failureOf(e);
    std::unique_ptr<heif_image_handle, decltype(a.handleRelease)> handle(rawHandle, a.handleRelease);
    const qint64 w = a.width(rawHandle);
    const qint64 h = a.height(rawHandle);
    if (w <= 0 || h <= 0)
        return damaged();
    // With maxPixels at 100 million, a 20000x10000 picture fails, as 20000 exceeds 100000000 /
    // 10000 = 10000.
    if (w > maxPixels / h)
        return tooLarge();

    ColourDescription colour;
    // The result can be ignored: without a description, colour keeps its unspecified codes, which
    // the conversion accepts.
    colourOf(a, rawHandle, colour);
    // A thumbnail that can stand for the picture at the size asked for.
    if (!requested.isEmpty()) {
        if (Handle thumb = thumbnailFor(a, rawHandle, QSize(int(w), int(h)), requested)) {
            ColourDescription own;
            auto decoded = decodeHandle(a, thumb.get(), maxPixels);
            // A thumbnail with no colour description of its own takes the picture's. The full size
            // is passed as the natural one, so the result does not report the thumbnail's.
            if (QImage* pixels = std::get_if<QImage>(&decoded))
                return finishPicture(std::move(*pixels), colourOf(a, thumb.get(), own) ? own : colour, requested,
                                     QSize(int(w), int(h)));
            // A thumbnail that does not decode: the picture itself below.
        }
    }
    auto decoded = decodeHandle(a, rawHandle, maxPixels);
    if (Failure* failure = std::get_if<Failure>(&decoded))
        return *failure;
    // No natural size is given, so the decoded picture's own is used, with the container's
    // rotation already applied.
    return finishPicture(std::move(std::get<QImage>(decoded)), colour, requested);
}

} // namespace mf::formats
