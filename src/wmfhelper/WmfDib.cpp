/*
 * Turns the bitmaps carried in metafile records into QImages, straight from the record's bytes.
 * Uncompressed and bit-field bitmaps are unpacked pixel by pixel in decodeDib; a JPEG or PNG
 * stream behind a bitmap header is located by embeddedStream and handed to libjpeg or libpng.
 * Failures come back as a null image, or an invalid QSize from the size query. Nothing is kept
 * between calls, and the input bytes need to stay valid only for the call.
 */
#include "WmfDib.h"
#include "wmfcommon/LittleEndian.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace mf::wmf {

namespace {

// A channel of a bit-field pixel scaled to 0..255.
struct Field {
    int shift = 0;
    int bits = 0;
    std::uint32_t mask = 0;
    explicit Field(std::uint32_t m = 0) : mask(m)
    {
        // A zero mask leaves bits at 0, which value() takes as an empty channel; the first loop
        // below would never end on it.
        if (!m)
            return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
    }
    int value(std::uint32_t px) const
    {
        if (!bits)
            return 0;
        const std::uint32_t v = (px & mask) >> shift;
        // Shifting a 32-bit one by 32 places is undefined, so a full-width mask has its maximum
        // spelled out.
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Rounded to the nearest, in 64 bits because v * 255 can outgrow 32. In a five-bit channel
        // 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
        return int((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

} // namespace

// Reads the header, then moves the offset past any masks and palette to the pixel rows, checking
// the length before each part is read. Compressions other than 0 and 3 give a null image; 4 and 5
// belong to decodeEmbeddedImage.
QImage decodeDib(const unsigned char* dib, std::size_t length, qint64 maxPixels)
{
    if (!dib || length < 12)
        return {};
    const std::uint32_t headerSize = u32(dib);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, used = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = u16(dib + 4);
        height = std::int16_t(u16(dib + 6));
        bits = u16(dib + 10);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && length >= headerSize) {
        width = std::int32_t(u32(dib + 4));
        height = std::int32_t(u32(dib + 8));
        bits = u16(dib + 14);
        compression = u32(dib + 16);
        used = u32(dib + 32);
    } else {
        return {};
    }
    // Noted before the sign is dropped: a negative height means the top row is stored first.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || maxPixels <= 0)
        return {};
    // Bitmaps of more pixels are read at every step-th pixel of every
    // step-th row: as many as can be shown, in bounded memory.
    int step = 1;
    // A 4000 x 3000 bitmap with a limit of 1,000,000 stops at step 4: step 3 still counts 1333 *
    // 1000, step 4 counts 1000 * 750.
    while ((width / step) * (height / step) > maxPixels)
        ++step;
    if (compression != 0 && compression != 3)
        return {};
    if (compression == 3 && bits != 16 && bits != 32)
        return {};

    std::size_t at = headerSize;
    Field r, g, b;
    // Default layouts, kept unless masks are read below: five bits per channel with the top bit
    // unused, or one byte per channel.
    if (bits == 16) {
        r = Field(0x7C00);
        g = Field(0x03E0);
        b = Field(0x001F);
    } else if (bits == 32) {
        r = Field(0xFF0000);
        g = Field(0x00FF00);
        b = Field(0x0000FF);
    }
    if (compression == 3) {
        // The masks follow a 40-byte header; later headers hold them.
        if (headerSize == 40) {
            if (length < at + 12)
                return {};
            r = Field(u32(dib + at));
            g = Field(u32(dib + at + 4));
            b = Field(u32(dib + at + 8));
            at += 12;
        } else if (length >= 52) {
            r = Field(u32(dib + 40));
            g = Field(u32(dib + 44));
            b = Field(u32(dib + 48));
        }
    }

    std::vector<QRgb> palette;
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8)
            return {};
        // A count of 0, or one beyond what the depth can index, means the full table: at 8 bits,
        // 16 reads 16 entries and 0 reads 256.
        std::size_t n = used && used <= (1u << bits) ? used : (1u << bits);
        if (headerSize == 12)
            n = 1u << bits;
        if (length < at + n * paletteEntry)
            return {};
        // Sized for the largest index at any depth, so an 8-bit pixel past the stored colours
        // comes out black instead of reading beyond the vector.
        palette.resize(256, qRgb(0, 0, 0));
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* e = dib + at + i * paletteEntry;
            palette[i] = qRgb(e[2], e[1], e[0]);
        }
        at += n * paletteEntry;
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return {};
    }

    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 double
    // words, 16 bytes.
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    // The offset is compared first because the subtraction is unsigned, and dividing by the stride
    // avoids a product with the height that could overflow.
    if (at > length || (length - at) / stride < std::size_t(height))
        return {};
    // Rounded up, so a last partial step still gets its pixel, and the source index stays inside:
    // 10 rows at step 3 give 4, taken from 0, 3, 6 and 9.
    const int w = int((width + step - 1) / step), h = int((height + step - 1) / step);
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const std::int64_t sy = std::int64_t(y) * step;
        // Bottom-up bitmaps are read from the far end: with 10 stored rows, output row 0 comes
        // from stored row 9.
        const unsigned char* row = dib + at + stride * std::size_t(topDown ? sy : height - 1 - sy);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(x) * step;
            switch (bits) {
            case 1:
                // The leftmost pixel sits in the highest bit: pixel 10 is bit 5 of byte 1.
                line[x] = palette[(row[i >> 3] >> (7 - (i & 7))) & 1];
                break;
            case 4:
                line[x] = palette[(row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                line[x] = palette[row[i]];
                break;
            case 16: {
                const std::uint32_t px = u16(row + 2 * i);
                line[x] = qRgb(r.value(px), g.value(px), b.value(px));
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * i + 2], row[3 * i + 1], row[3 * i]);
                break;
            default:
                if (compression == 0) {
                    line[x] = qRgb(row[4 * i + 2], row[4 * i + 1], row[4 * i]);
                } else {
                    const std::uint32_t px = u32(row + 4 * i);
                    line[x] = qRgb(r.value(px), g.value(px), b.value(px));
                }
                break;
            }
        }
    }
    return out;
}

namespace {

constexpr std::uint32_t kBiJpeg = 4, kBiPng = 5;
constexpr long kMaxJpegMemory = 256L * 1024 * 1024;

// Where the stream starts and how long it is (the header's image size, held
// to what the record holds).
bool embeddedStream(const unsigned char* dib, std::size_t length, std::uint32_t& kind, const unsigned char*& data,
                    std::size_t& size)
{
    if (!dib || length < 40)
        return false;
    const std::uint32_t headerSize = u32(dib);
    if (headerSize < 40 || headerSize > 124 || length < headerSize)
        return false;
    kind = u32(dib + 16);
    if (kind != kBiJpeg && kind != kBiPng)
        return false;
    const std::size_t declared = u32(dib + 20);
    data = dib + headerSize;
    // A size of 0, or one beyond the record, falls back to all that follows the header: 1040 bytes
    // with a 40-byte header and 5000 declared give 1000.
    size = declared > 0 && declared <= length - headerSize ? declared : length - headerSize;
    return size > 0;
}

// There is no scaling here, unlike for JPEG: a picture over the limit is refused from its header,
// before memory for its pixels is allocated.
QImage decodePng(const unsigned char* data, std::size_t size, qint64 maxPixels)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return {};
    if (png.width == 0 || png.height == 0 || png.width > 0xFFFF || png.height > 0xFFFF ||
        qint64(png.width) * png.height > maxPixels) {
        png_image_free(&png);
        return {};
    }
    png.format = PNG_FORMAT_BGRA; // Format_ARGB32's bytes in memory on a little-endian host
    QImage out(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (out.isNull() || QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        png_image_free(&png);
        return {};
    }
    if (!png_image_finish_read(&png, nullptr, out.bits(), int(out.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return out;
}

// The manager has to stay the first member: libjpeg hands back a pointer to it, which jpegFail
// casts to the whole structure.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own handler exits the process, and a replacement must not return to the library, so
// this jumps back into runJpeg.
void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Drops libjpeg's warnings and trace messages, which would otherwise go to stderr; decoding
// carries on after a warning.
void jpegQuiet(j_common_ptr, int) {}

// The decoder's output lives outside the frame that sets the jump point, so
// that nothing it holds is left indeterminate by a jump back into it.
struct JpegOutput {
    QImage image;
    std::vector<JSAMPLE> row;
};

bool runJpeg(JpegOutput* out, const unsigned char* data, std::size_t size, qint64 maxPixels)
{
    jpeg_decompress_struct info;
    JpegError error;
    // The handler and the jump point are set up before the decompressor is created, since creating
    // it can already raise an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // A progressive stream holds all its coefficients, at the full size
    // however far it is scaled: held to this much, or refused.
    info.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Scaled down while decoding (1/2, 1/4, 1/8) until it holds to the limit.
    auto pixels = [&](unsigned d) {
        return qint64((info.image_width + d - 1) / d) * qint64((info.image_height + d - 1) / d);
    };
    // With 4000 x 3000 pixels and a limit of 1,000,000, 1/2 leaves 3,000,000 and 1/4 leaves
    // 750,000, so 4 is chosen.
    unsigned denom = 1;
    while (denom < 8 && pixels(denom) > maxPixels)
        denom *= 2;
    if (pixels(denom) > maxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // These must come after jpeg_read_header, which fills in the defaults, and before
    // jpeg_start_decompress, which fixes the output size.
    info.scale_num = 1;
    info.scale_denom = denom;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_ARGB32);
    if (out->image.isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out->row.resize(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {out->row.data()};
        const int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        auto* line = reinterpret_cast<QRgb*>(out->image.scanLine(y));
        const JSAMPLE* px = out->row.data();
        for (std::size_t x = 0; x < info.output_width; ++x)
            line[x] = qRgb(px[3 * x], px[3 * x + 1], px[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage decodeJpeg(const unsigned char* data, std::size_t size, qint64 maxPixels)
{
    JpegOutput out;
    if (!runJpeg(&out, data, size, maxPixels))
        return {};
    return out.image;
}

} // namespace

bool isEmbeddedImage(const unsigned char* dib, std::size_t length)
{
    std::uint32_t kind = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    return embeddedStream(dib, length, kind, data, size);
}

QImage decodeEmbeddedImage(const unsigned char* dib, std::size_t length, qint64 maxPixels)
{
    std::uint32_t kind = 0;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!embeddedStream(dib, length, kind, data, size) || maxPixels <= 0)
        return {};
    return kind == kBiPng ? decodePng(data, size, maxPixels) : decodeJpeg(data, size, maxPixels);
}

// Needs only the first 12 bytes and checks neither compression nor pixel data, so a bitmap that
// decodeDib turns down, such as a run-length one, can still have a size.
QSize dibSize(const unsigned char* dib, std::size_t length)
{
    if (!dib || length < 12)
        return {};
    const std::uint32_t headerSize = u32(dib);
    qint64 w = 0, h = 0;
    if (headerSize == 12) {
        w = u16(dib + 4);
        h = std::int16_t(u16(dib + 6));
    } else if (headerSize >= 40 && length >= 12) {
        w = std::int32_t(u32(dib + 4));
        h = std::int32_t(u32(dib + 8));
    }
    h = h < 0 ? -h : h;
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return {};
    return QSize(int(w), int(h));
}

} // namespace mf::wmf
