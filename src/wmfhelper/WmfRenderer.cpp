/*
 * Renders one metafile to an opaque QImage by running libwmf twice over records that have been
 * checked and rewritten beforehand. The bytes go through the precheck, a player is created with a
 * capped allocator and a painter layer as its device, and the scan measures the picture's extent.
 * That extent, or the file's frame or window, settles the natural size, from which the canvas size
 * follows, and the second run draws. One deadline and one memory total cover both runs. Each
 * failure ends as a reply status: not a metafile, damaged, or out of limits.
 */
#include "WmfRenderer.h"

#include "WmfPainterLayer.h"
#include "WmfRecordFixups.h"
#include "helpers/wire/MetafileProtocol.h"
#include "wmfcommon/WmfPrecheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libwmf/api.h>
}

namespace mf::wmf {

namespace {

// libwmf's allocations go through here (WMF_OPT_ALLOC): each block carries its
// size so the running total can be held under a cap. A refused request makes
// libwmf stop with wmf_E_InsMem instead of asking the system for gigabytes.
struct CappedAllocator {
    // Sum of the sizes libwmf asked for in blocks it still holds; the headers are not counted.
    std::size_t total = 0;
    // A multiple of the strictest alignment, so that the address handed out after the header is
    // aligned as well as malloc's own.
    static constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

    static std::size_t& sizeOf(void* block) { return *static_cast<std::size_t*>(block); }

    // The single-block limit is tested first, which also keeps the two sums from wrapping round.
    // With 200 MiB held, a request for 60 MiB is refused although it is under the 96 MiB limit,
    // since 260 would pass the total of 256.
    static void* allocate(void* context, std::size_t size)
    {
        auto* self = static_cast<CappedAllocator*>(context);
        if (size > WmfRenderer::kMaxSingleAlloc || self->total + size > WmfRenderer::kMaxTotalAlloc)
            return nullptr;
        void* block = std::malloc(size + kHeader);
        if (!block)
            return nullptr;
        sizeOf(block) = size;
        self->total += size;
        return static_cast<char*>(block) + kHeader;
    }

    static void release(void* context, void* mem)
    {
        if (!mem)
            return;
        auto* self = static_cast<CappedAllocator*>(context);
        void* block = static_cast<char*>(mem) - kHeader;
        self->total -= sizeOf(block);
        std::free(block);
    }

    // The old block counts as given back when the total is tested: with 200 MiB held, growing a
    // block from 50 to 90 makes 240 and passes. On refusal or failure the old block stays valid
    // and counted, as with realloc.
    static void* reallocate(void* context, void* mem, std::size_t size)
    {
        if (!mem)
            return allocate(context, size);
        auto* self = static_cast<CappedAllocator*>(context);
        void* block = static_cast<char*>(mem) - kHeader;
        // Read before realloc, which may free the old block and its header with it.
        const std::size_t old = sizeOf(block);
        if (size > WmfRenderer::kMaxSingleAlloc || self->total - old + size > WmfRenderer::kMaxTotalAlloc)
            return nullptr;
        void* grown = std::realloc(block, size + kHeader);
        if (!grown)
            return nullptr;
        sizeOf(grown) = size;
        self->total = self->total - old + size;
        return static_cast<char*>(grown) + kHeader;
    }
};

// The player's input: the scan's records first, then the play's.
struct Input {
    // Not owned. libwmf keeps the address of the Input, so changing this pointer changes what it
    // reads next without registering the callbacks again.
    WmfRecordStream* stream = nullptr;
    static int read(void* context) { return static_cast<Input*>(context)->stream->read(); }
    static int seek(void* context, long pos) { return static_cast<Input*>(context)->stream->seek(pos); }
    static long tell(void* context) { return static_cast<Input*>(context)->stream->tell(); }
};

struct StatusContext {
    WmfPainterLayer* layer;
    unsigned calls = 0;
};

int statusCallback(void* context, float)
{
    // Called for every record; non-zero stops playback (wmf_E_UserExit).
    // The clock is read every 64 records.
    auto* status = static_cast<StatusContext*>(context);
    // The count is tested before it is raised, so calls 0, 64, 128 and so on read the clock, and a
    // budget already spent stops at the first record.
    return (status->calls++ & 63) == 0 && status->layer->pastDeadline() ? 1 : 0;
}

// Shrinks to the given longest side, keeping proportions, and never enlarges. Neither side falls
// to zero: 4000x10 inside 96 gives 96x1, where rounding alone would give 96x0.
QSize fitInside(QSize size, int longest)
{
    const int side = std::max(size.width(), size.height());
    if (side <= longest)
        return size;
    const double k = double(longest) / side;
    return QSize(std::max(1, int(std::lround(size.width() * k))), std::max(1, int(std::lround(size.height() * k))));
}

// Destroys the player on whichever return is taken, including those after a failed creation that
// still left a player behind.
class ApiGuard {
public:
    ~ApiGuard()
    {
        if (api)
            wmf_lite_destroy(api);
    }
    wmfAPI* api = nullptr;
};

} // namespace

// A side that is zero or less counts as not given and follows from the natural proportions: 200x0
// for a 400x300 picture gives 200x150. With neither side usable, the natural size is taken, shrunk
// if need be.
QSize WmfRenderer::targetSize(QSize requested, QSize natural)
{
    QSize out;
    if (requested.width() > 0 && requested.height() > 0) {
        out = requested;
    } else if (requested.width() > 0 && natural.width() > 0) {
        out = QSize(requested.width(),
                    std::max(1, int(std::lround(double(requested.width()) * natural.height() / natural.width()))));
    } else if (requested.height() > 0 && natural.height() > 0) {
        out = QSize(std::max(1, int(std::lround(double(requested.height()) * natural.width() / natural.height()))),
                    requested.height());
    } else {
        out = fitInside(natural, kMaxNaturalRenderSide);
    }
    // The limits hold for explicit requests too, so the result can be smaller than what was asked
    // for.
    out = fitInside(out, kMaxRenderSide);
    const qint64 pixels = qint64(out.width()) * out.height();
    if (pixels > kMaxRenderPixels) {
        // Both sides shrink by the root of the excess: four times too many pixels halves each
        // side. Truncated, since rounding up could pass the limit again.
        const double k = std::sqrt(double(kMaxRenderPixels) / double(pixels));
        out = QSize(std::max(1, int(out.width() * k)), std::max(1, int(out.height() * k)));
    }
    return out;
}

RenderResult WmfRenderer::render(const QByteArray& bytes, QSize requestedSize, std::chrono::milliseconds budget)
{
    // Memory runs out as a refused allocation (the player's, an image's) or,
    // for Qt's containers, as an exception: either way the picture is out of
    // limits and the helper goes on.
    try {
        return renderChecked(bytes, requestedSize, budget);
    } catch (const std::bad_alloc&) {
        RenderResult result;
        result.status = kReplyOutOfLimits;
        return result;
    }
}

RenderResult WmfRenderer::renderChecked(const QByteArray& bytes, QSize requestedSize, std::chrono::milliseconds budget)
{
    RenderResult result;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Comes before everything else because the font list and the fixups walk the record chain by
    // these offsets and rely on an Ok result.
    const PrecheckResult check = precheckWmf(data, std::size_t(bytes.size()));
    if (check.status == PrecheckStatus::NotMetafile) {
        result.status = kReplyNotMetafile;
        return result;
    }
    if (check.status != PrecheckStatus::Ok) {
        result.status = kReplyDamaged;
        return result;
    }

    WmfPainterLayer layer;
    // An absolute time, so the fixups, the scan and the playback share one budget.
    layer.setDeadline(std::chrono::steady_clock::now() + budget);
    CappedAllocator allocator;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = WmfPainterLayer::install;
    options.context = &allocator;
    options.malloc = CappedAllocator::allocate;
    options.realloc = CappedAllocator::reallocate;
    options.free = CappedAllocator::release;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_ALLOC | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;

    // Declared after the layer and the allocator, and so destroyed before them: destroying the
    // player still frees its blocks through the allocator.
    ApiGuard guard;
    wmf_error_t err;
    {
        WmfPainterLayer::InstallScope scope(&layer);
        // The light player: fonts are the layer's (Qt's), so the full
        // library's font engine, its font configuration and its hundreds of
        // blocks (which every free searches past) are not made at all.
        err = wmf_lite_create(&guard.api, flags, &options);
    }
    if (err == wmf_E_None && guard.api)
        layer.watchFonts(guard.api, fontRecords(data, check.headerOffset, check.recordsEnd));
    if (err != wmf_E_None || !guard.api) {
        result.status = err == wmf_E_InsMem ? kReplyOutOfLimits : kReplyDamaged;
        result.playerError = err;
        return result;
    }
    wmfAPI* api = guard.api;

    FixedRecords records = fixupRecords(bytes, check);
    if (records.objectOutOfRange) {
        result.status = kReplyDamaged;
        return result;
    }
    // Points into records, which must therefore outlive both runs.
    Input input{&records.scan};
    err = wmf_bbuf_input(api, Input::read, Input::seek, Input::tell, &input);
    StatusContext status{&layer, 0};
    if (err == wmf_E_None) {
        // Set before the scan, so that the budget can end that run as well as the playback.
        wmf_status_function(api, &status, statusCallback);
        wmfD_Rect bbox;
        err = wmf_scan(api, 0, &bbox);
        // From here on the player reads the records to draw; the box stays the one measured on the
        // scan's records.
        input.stream = &records.play;
        const double bw = double(bbox.BR.x) - bbox.TL.x;
        const double bh = double(bbox.BR.y) - bbox.TL.y;
        // Written as a negated test so that a NaN side, for which every comparison is false,
        // counts as empty too.
        if (err == wmf_E_None && !(std::isfinite(bw) && std::isfinite(bh) && bw > 0 && bh > 0)) {
            // A well-formed file that draws nothing is an empty picture: its
            // frame (or window, or a small square), blank.
            QSize natural(check.naturalWidth, check.naturalHeight);
            if (!check.placeable) {
                const QSize window = frameWindowExtent(bytes, check);
                natural = window.isEmpty() ? QSize(kEmptySide, kEmptySide) : fitInside(window, kEmptySide);
            }
            // Only a placeable file can get here with an empty size: the window branch gives at
            // least one unit a side.
            if (natural.isEmpty()) {
                result.status = kReplyDamaged;
                return result;
            }
            QImage image(targetSize(requestedSize, natural), QImage::Format_ARGB32_Premultiplied);
            if (image.isNull()) {
                result.status = kReplyOutOfLimits;
                return result;
            }
            image.fill(Qt::white);
            result.status = kReplyOk;
            result.naturalSize = natural;
            result.image = image;
            result.empty = true;
            return result;
        }
        if (err == wmf_E_None) {
            QSize natural(check.naturalWidth, check.naturalHeight);
            const QSize window = check.placeable ? QSize() : frameWindowExtent(bytes, check);
            if (!check.placeable) {
                unsigned int w = 0, h = 0;
                err = wmf_display_size(api, &w, &h, 96, 96);
                // The upper bound of 1048576 keeps the conversions to int in range. A size outside
                // it leaves the precheck's natural size in place, and an empty one is refused
                // below.
                if (err == wmf_E_None && w > 0 && h > 0 && w <= 1u << 20 && h <= 1u << 20) {
                    natural = QSize(int(w), int(h));
                    // The window's proportions, as large as the drawn extent.
                    if (!window.isEmpty()) {
                        // For a window of 2000x1000 and a drawn extent of 500x400, k is 0.25 and
                        // the natural size becomes 500x250.
                        const double longest = std::max(w, h);
                        const double k = longest / std::max(window.width(), window.height());
                        natural = QSize(std::max(1, int(std::lround(window.width() * k))),
                                        std::max(1, int(std::lround(window.height() * k))));
                    }
                    natural = fitInside(natural, kMaxNaturalSide);
                }
            }
            if (err == wmf_E_None && natural.isEmpty()) {
                result.status = kReplyDamaged;
                return result;
            }
            if (err == wmf_E_None) {
                result.naturalSize = natural;
                // An opaque canvas, so that the raster operations combine colours
                // bit by bit; handed over as the premultiplied format.
                QImage image(targetSize(requestedSize, natural), QImage::Format_RGB32);
                if (image.isNull()) {
                    result.status = kReplyOutOfLimits;
                    return result;
                }
                layer.setTarget(&image, bbox);
                // Canvas pixels per natural unit: a 400 wide picture drawn 200 wide has a scale of
                // 0.5.
                layer.setDeviceScale(double(image.width()) / natural.width());
                layer.setWindowMapped(check.placeable || !window.isEmpty());
                err = wmf_play(api, 0, &bbox);
                // Called even when playback failed: the layer was given the address of image,
                // which goes out of scope before the layer does.
                layer.finish();
                if (err == wmf_E_None) {
                    // Raster operations may have left alpha bits; the canvas is opaque.
                    for (int y = 0; y < image.height(); ++y) {
                        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                        for (int x = 0; x < image.width(); ++x)
                            line[x] |= 0xFF000000u;
                    }
                    // With every alpha at 255, premultiplied and plain colours are equal, so the
                    // conversion changes no colour.
                    image.convertTo(QImage::Format_ARGB32_Premultiplied);
                    result.image = image;
                }
            }
        }
    }
    if (err != wmf_E_None) {
        // The status callback's stop arrives as wmf_E_UserExit, so a spent budget is reported like
        // refused memory and not as a damaged file. A natural size already found stays in the
        // result.
        result.status = (err == wmf_E_InsMem || err == wmf_E_UserExit) ? kReplyOutOfLimits : kReplyDamaged;
        result.playerError = err;
        result.image = QImage();
        return result;
    }
    result.status = kReplyOk;
    return result;
}

} // namespace mf::wmf
