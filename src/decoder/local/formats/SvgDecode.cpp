#include "decoder/local/formats/SvgDecode.h"

#include "decoder/local/Picture.h"
#include "decoder/local/formats/FormatResult.h"
#include "decoder/local/formats/SharedLibrary.h"

#include <QBuffer>
#include <QImage>

// Only the declarations: the libraries themselves are opened at run time.
// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <cairo.h>
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <cmath>
#include <memory>

namespace mf::formats {

namespace {

// A natural size without a bound: a drawing of no stated size is shown at
// most this large when nothing else is asked for.
constexpr qint64 kMaxNaturalRenderPixels = 4096ll * 4096;
// The longest side a natural size may have (the decode protocol's bound).
constexpr double kMaxNaturalSide = 65535;

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
struct SvgApi {
    SharedLibrary rsvg{"librsvg-2.so.2"};
    SharedLibrary cairo{"libcairo.so.2"};
    SharedLibrary gobject{"libgobject-2.0.so.0"};
    SharedLibrary glib{"libglib-2.0.so.0"};
    decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
    decltype(&rsvg_handle_set_dpi) setDpi = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsicPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsicDimensions = nullptr;
    decltype(&rsvg_handle_get_dimensions) dimensions = nullptr;
    decltype(&rsvg_handle_render_document) renderDocument = nullptr;
    decltype(&cairo_image_surface_create_for_data) surfaceForData = nullptr;
    decltype(&cairo_format_stride_for_width) strideForWidth = nullptr;
    decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
    decltype(&cairo_surface_flush) surfaceFlush = nullptr;
    decltype(&cairo_surface_status) surfaceStatus = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_scale) scale = nullptr;
    decltype(&cairo_status) status = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    bool usable = false;

    SvgApi()
    {
        rsvg.resolve(newFromData, "rsvg_handle_new_from_data");
        rsvg.resolve(setDpi, "rsvg_handle_set_dpi");
        rsvg.resolve(intrinsicPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
        rsvg.resolve(intrinsicDimensions, "rsvg_handle_get_intrinsic_dimensions");
        rsvg.resolve(dimensions, "rsvg_handle_get_dimensions");
        rsvg.resolve(renderDocument, "rsvg_handle_render_document");
        cairo.resolve(surfaceForData, "cairo_image_surface_create_for_data");
        cairo.resolve(strideForWidth, "cairo_format_stride_for_width");
        cairo.resolve(surfaceDestroy, "cairo_surface_destroy");
        cairo.resolve(surfaceFlush, "cairo_surface_flush");
        cairo.resolve(surfaceStatus, "cairo_surface_status");
        cairo.resolve(create, "cairo_create");
        cairo.resolve(destroy, "cairo_destroy");
        cairo.resolve(scale, "cairo_scale");
        cairo.resolve(status, "cairo_status");
        gobject.resolve(unref, "g_object_unref");
        glib.resolve(errorFree, "g_error_free");
        usable = rsvg.complete() && cairo.complete() && gobject.complete() && glib.complete();
    }
};
G_GNUC_END_IGNORE_DEPRECATIONS

const SvgApi& api()
{
    static const SvgApi instance;
    return instance;
}

// The document's natural size in pixels (fractions kept): its width and
// height, its viewBox's when those are relative, or what librsvg makes of a
// document that states neither.
QSizeF naturalSizeOf(const SvgApi& a, RsvgHandle* handle)
{
    double w = 0;
    double h = 0;
    if (a.intrinsicPixels(handle, &w, &h) && w > 0 && h > 0)
        return QSizeF(w, h);
    gboolean hasWidth = false;
    gboolean hasHeight = false;
    gboolean hasViewBox = false;
    RsvgLength width{};
    RsvgLength height{};
    RsvgRectangle viewBox{};
    a.intrinsicDimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0)
        return QSizeF(viewBox.width, viewBox.height);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    RsvgDimensionData d{};
    a.dimensions(handle, &d);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return QSizeF(d.width, d.height);
}

// A natural size within the protocol's bound on a side, proportions kept.
QSizeF bounded(QSizeF size)
{
    const double side = std::max(size.width(), size.height());
    if (side > kMaxNaturalSide)
        size *= kMaxNaturalSide / side;
    return size;
}

QSize pixelsOf(const QSizeF& size)
{
    return QSize(std::max(1, int(std::ceil(size.width() - 1e-6))), std::max(1, int(std::ceil(size.height() - 1e-6))));
}

// The size the picture is drawn at.
QSize drawnSize(const QSize& natural, const QSize& requested, bool fitInBox)
{
    if (!requested.isEmpty() && !fitInBox)
        return requested;
    if (!requested.isEmpty()) {
        const QSize fit = Picture::fitInside(natural, requested);
        return fit.isEmpty() ? natural : fit;
    }
    if (qint64(natural.width()) * natural.height() <= kMaxNaturalRenderPixels)
        return natural;
    const double k = std::sqrt(double(kMaxNaturalRenderPixels) / (double(natural.width()) * natural.height()));
    return QSize(std::max(1, int(natural.width() * k)), std::max(1, int(natural.height() * k)));
}

} // namespace

DecodeResult decodeSvg(QByteArrayView bytes, const QSize& requested, bool fitInBox, qint64 maxPixels)
{
    const SvgApi& a = api();
    if (!a.usable)
        return missingLibrary("SVG", "librsvg2-2");
    GError* error = nullptr;
    // No base file: librsvg refuses every reference but data: ones.
    std::unique_ptr<RsvgHandle, decltype(a.unref)> handle(
        a.newFromData(reinterpret_cast<const guint8*>(bytes.data()), gsize(bytes.size()), &error), a.unref);
    if (error)
        a.errorFree(error);
    if (!handle)
        return damaged();
    a.setDpi(handle.get(), 96);
    const QSizeF exact = naturalSizeOf(a, handle.get());
    if (!(exact.width() > 0 && exact.height() > 0))
        return damaged();
    const QSizeF natural = bounded(exact);
    const QSize naturalPixels = pixelsOf(natural);
    const QSize size = drawnSize(naturalPixels, requested, fitInBox);
    if (qint64(size.width()) * size.height() > maxPixels)
        return tooLarge();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return outOfMemory();
    image.fill(Qt::transparent);
    // Cairo draws straight into the picture's pixels: the same layout
    // (premultiplied, native-endian 32-bit) when the rows match.
    if (a.strideForWidth(CAIRO_FORMAT_ARGB32, size.width()) != image.bytesPerLine())
        return outOfMemory();
    std::unique_ptr<cairo_surface_t, decltype(a.surfaceDestroy)> surface(
        a.surfaceForData(image.bits(), CAIRO_FORMAT_ARGB32, size.width(), size.height(), int(image.bytesPerLine())),
        a.surfaceDestroy);
    if (a.surfaceStatus(surface.get()) != CAIRO_STATUS_SUCCESS)
        return outOfMemory();
    bool drawn = false;
    {
        std::unique_ptr<cairo_t, decltype(a.destroy)> cr(a.create(surface.get()), a.destroy);
        // The whole document at its natural size, scaled to the size drawn:
        // sharp at any size, stretched to other proportions.
        a.scale(cr.get(), size.width() / exact.width(), size.height() / exact.height());
        const RsvgRectangle viewport{0, 0, exact.width(), exact.height()};
        drawn =
            a.renderDocument(handle.get(), cr.get(), &viewport, &error) && a.status(cr.get()) == CAIRO_STATUS_SUCCESS;
        if (error)
            a.errorFree(error);
    }
    a.surfaceFlush(surface.get());
    if (!drawn)
        return damaged();
    return Picture(PictureKind::Raster, std::move(image), naturalPixels);
}

qint64 svgDrawnBytes(const QSize& requested)
{
    return (requested.isEmpty() ? kMaxNaturalRenderPixels : qint64(requested.width()) * requested.height()) * 4;
}

void prepareSvgDecoder()
{
    if (!api().usable)
        return;
    // A small picture of each kind an SVG may embed, as data: addresses.
    const auto embedded = [](const char* format) {
        QImage pixel(2, 2, QImage::Format_RGB32);
        pixel.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, format);
        return bytes.toBase64();
    };
    const QByteArray document =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='16' height='16'>"
        "<filter id='b'><feGaussianBlur stdDeviation='1'/></filter>"
        "<rect width='16' height='16' fill='teal' filter='url(#b)'/><text y='12' font-size='10'>Ag</text>"
        "<image width='4' height='4' xlink:href='data:image/png;base64," +
        embedded("png") + "'/><image x='4' width='4' height='4' xlink:href='data:image/jpeg;base64," + embedded("jpg") +
        "'/></svg>";
    decodeSvg(document, QSize(), false, 1 << 20);
}

} // namespace mf::formats
