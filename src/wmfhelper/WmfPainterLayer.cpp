#include "WmfPainterLayer.h"

#include "WmfDib.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
}

namespace mf::wmf {

namespace {

thread_local WmfPainterLayer* tInstalling = nullptr;

// Coordinates beyond this many pixels outside the image are pulled in: the
// rasteriser clips them anyway, and huge values only cost time.
constexpr double kCoordLimit = 1.0e6;
// Bitmaps are drawn from at most this many source pixels.
constexpr qint64 kMaxBitmapPixels = 16ll * 1024 * 1024;
constexpr unsigned kMaxClipRects = 20000;

QColor toColor(const wmfRGB& c)
{
    return QColor(c.r, c.g, c.b);
}

double clampCoord(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

} // namespace

WmfPainterLayer::InstallScope::InstallScope(WmfPainterLayer* layer)
{
    tInstalling = layer;
}
WmfPainterLayer::InstallScope::~InstallScope()
{
    tInstalling = nullptr;
}

void WmfPainterLayer::install(wmfAPI* api)
{
    auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
    fr->device_open = deviceOpen;
    fr->device_close = deviceClose;
    fr->device_begin = deviceBegin;
    fr->device_end = deviceEnd;
    fr->flood_interior = floodInterior;
    fr->flood_exterior = floodExterior;
    fr->draw_pixel = drawPixel;
    fr->draw_pie = drawPie;
    fr->draw_chord = drawChord;
    fr->draw_arc = drawArc;
    fr->draw_ellipse = drawEllipse;
    fr->draw_line = drawLine;
    fr->poly_line = polyLine;
    fr->draw_polygon = drawPolygon;
    fr->draw_polypolygon = drawPolyPolygon;
    fr->draw_rectangle = drawRectangle;
    fr->rop_draw = ropDraw;
    fr->bmp_draw = bmpDraw;
    fr->bmp_read = bmpRead;
    fr->bmp_free = bmpFree;
    fr->draw_text = drawText;
    fr->udata_init = udataInit;
    fr->udata_copy = udataCopy;
    fr->udata_set = udataSet;
    fr->udata_free = udataFree;
    fr->region_frame = regionFrame;
    fr->region_paint = regionPaint;
    fr->region_clip = regionClip;
    api->device_data = tInstalling;
    if (tInstalling)
        tInstalling->api_ = api;
    else
        api->err = wmf_E_DeviceError;
}

void WmfPainterLayer::watchFonts(wmfAPI* api, std::vector<FontFields> fonts)
{
    fontFields_ = std::move(fonts);
    // The player's fonts are Qt's, as the drawing's are: mapped and measured
    // here, with no font engine of the player's.
    fontData_.map = mapFont;
    fontData_.stringwidth = stringWidth;
    fontData_.user_data = nullptr;
    api->font_data = &fontData_;
}

void WmfPainterLayer::mapFont(wmfAPI* api, wmfFont* font)
{
    WmfPainterLayer* l = self(api);
    if (!l || !font)
        return;
    font->user_data = nullptr;
    l->faces_[font] = font->lfFaceName ? QString::fromLatin1(font->lfFaceName) : QString();
    // The player makes its fonts in record order, once while scanning and
    // again while playing (the count restarts at the device's begin).
    if (l->fontsMade_ < l->fontFields_.size())
        l->fontOf_[font] = l->fontFields_[l->fontsMade_];
    else
        l->fontOf_.erase(font);
    ++l->fontsMade_;
}

float WmfPainterLayer::stringWidth(wmfAPI* api, wmfFont* font, char* str)
{
    // The string's advance in ems: the player scales it by the font's
    // height (and places the string's box by it, which the text drawing
    // undoes with the same figure).
    WmfPainterLayer* l = self(api);
    if (!l || !str || !*str)
        return 0;
    const QString face = l->faceOf(font);
    const int weight = font ? std::clamp(int(font->lfWeight ? font->lfWeight : 400), 100, 900) : 400;
    const bool italic = font && font->lfItalic;
    const QString key =
        face + QLatin1Char('/') + QString::number(weight) + (italic ? QLatin1Char('i') : QLatin1Char('r'));
    auto it = l->measures_.find(key);
    if (it == l->measures_.end()) {
        QFont f;
        if (!face.isEmpty())
            f.setFamily(face);
        f.setWeight(QFont::Weight(weight));
        f.setItalic(italic);
        f.setPixelSize(kMeasureSize);
        f.setHintingPreference(QFont::PreferNoHinting);
        it = l->measures_.emplace(key, QFontMetricsF(f)).first;
    }
    const QString text = decodeText(str, font ? font->lfCharSet : 0, face);
    return float(it->second.horizontalAdvance(text) / kMeasureSize);
}

QString WmfPainterLayer::faceOf(const wmfFont* font) const
{
    const auto it = faces_.find(font);
    return it != faces_.end() ? it->second : QString();
}

WmfPainterLayer* WmfPainterLayer::self(wmfAPI* api)
{
    return static_cast<WmfPainterLayer*>(api->device_data);
}

void WmfPainterLayer::setTarget(QImage* image, const wmfD_Rect& bbox)
{
    image_ = image;
    bbox_ = bbox;
    mappingResolved_ = false;
    const double bw = double(bbox.BR.x) - bbox.TL.x;
    const double bh = double(bbox.BR.y) - bbox.TL.y;
    sx_ = bw != 0 ? image->width() / bw : 1;
    sy_ = bh != 0 ? image->height() / bh : 1;
    // A pen wider than the whole picture paints nothing more than one that
    // covers it; corrupted widths are held here.
    maxPen_ = 2.0 * std::max(image->width(), image->height());
}

QPointF WmfPainterLayer::map(const wmfD_Coord& c) const
{
    return QPointF(clampCoord((double(c.x) - bbox_.TL.x) * sx_), clampCoord((double(c.y) - bbox_.TL.y) * sy_));
}

QRectF WmfPainterLayer::mapRect(const wmfD_Coord& tl, const wmfD_Coord& br) const
{
    return QRectF(map(tl), map(br)).normalized();
}

double WmfPainterLayer::mapWidth(double w) const
{
    return clampCoord(std::abs(w * sx_));
}
double WmfPainterLayer::mapHeight(double h) const
{
    return clampCoord(std::abs(h * sy_));
}

void WmfPainterLayer::resolveMapping(const wmfDC* dc)
{
    if (mappingResolved_)
        return;
    mappingResolved_ = true;
    if (!windowMapped_ || !dc)
        return;
    // The window (a placeable file's frame, unless its records set another)
    // is the picture: its origin is the device origin, its extent the
    // pixel size times its logical extent. What lies outside is clipped.
    const double w = std::abs(double(dc->Window.width) * dc->pixel_width);
    const double h = std::abs(double(dc->Window.height) * dc->pixel_height);
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return;
    wmfD_Rect r;
    r.TL.x = 0;
    r.TL.y = 0;
    r.BR.x = float(w);
    r.BR.y = float(h);
    // A window that misses everything drawn is not the picture's (its units
    // differ from the records'): the drawn extent is shown instead.
    const QRectF measured(QPointF(bbox_.TL.x, bbox_.TL.y), QPointF(bbox_.BR.x, bbox_.BR.y));
    if (!measured.intersects(QRectF(0, 0, w, h)))
        return;
    setTarget(image_, r);
    mappingResolved_ = true;
}

void WmfPainterLayer::flushMask()
{
    if (pendingMask_.isNull())
        return;
    const QImage mask = std::exchange(pendingMask_, QImage());
    if (!painter_.isActive())
        return;
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter_.drawImage(pendingMaskTarget_, mask);
    painter_.restore();
}

bool WmfPainterLayer::admit(wmfAPI* api, const wmfDC* dc, bool keepMask)
{
    resolveMapping(dc);
    if (!keepMask)
        flushMask();
    if (!painter_.isActive())
        return false;
    // The clock is read every few primitives: reading it costs as much as
    // drawing a small one.
    if ((primitives_ & 7) == 0 && pastDeadline()) {
        api->err = wmf_E_UserExit;
        return false;
    }
    ++primitives_;
    return true;
}

void WmfPainterLayer::deviceBegin(wmfAPI* api)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->image_ || l->image_->isNull()) {
        api->err = wmf_E_DeviceError;
        return;
    }
    l->fontsMade_ = 0;
    l->fontOf_.clear();
    l->image_->fill(Qt::white);
    l->painter_.begin(l->image_);
    l->painter_.setRenderHint(QPainter::Antialiasing);
    l->painter_.setRenderHint(QPainter::TextAntialiasing);
    l->painter_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void WmfPainterLayer::deviceEnd(wmfAPI* api)
{
    if (WmfPainterLayer* l = self(api); l && l->painter_.isActive()) {
        l->flushMask();
        l->painter_.end();
    }
}

bool WmfPainterLayer::applyStyle(wmfDC* dc, bool stroke, bool fill)
{
    painter_.save();
    QColor forced;
    bool invert = false;
    // The binary raster operations, on the opaque canvas: the pen or brush
    // colour combined with what is there, bit by bit. Edges are not blended
    // then, so that drawing the same shape twice in XOR leaves no trace.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (dc->ROPmode) {
    case R2_NOP:
        painter_.restore();
        return false;
    case R2_BLACK:
        forced = Qt::black;
        break;
    case R2_WHITE:
        forced = Qt::white;
        break;
    case R2_NOT:
        invert = true;
        mode = QPainter::RasterOp_NotDestination;
        break;
    case R2_XORPEN:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case R2_NOTXORPEN:
        mode = QPainter::RasterOp_NotSourceXorDestination;
        break;
    case R2_MASKPEN:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case R2_MERGEPEN:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case R2_NOTCOPYPEN:
        mode = QPainter::RasterOp_NotSource;
        break;
    case R2_MASKNOTPEN:
        mode = QPainter::RasterOp_NotSourceAndDestination;
        break;
    case R2_MASKPENNOT:
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case R2_MERGENOTPEN:
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    case R2_MERGEPENNOT:
        mode = QPainter::RasterOp_SourceOrNotDestination;
        break;
    case R2_NOTMASKPEN:
        mode = QPainter::RasterOp_NotSourceOrNotDestination;
        break;
    case R2_NOTMERGEPEN:
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    default:
        break;
    }
    rasterOp_ = mode != QPainter::CompositionMode_SourceOver;
    if (rasterOp_) {
        painter_.setCompositionMode(mode);
        painter_.setRenderHint(QPainter::Antialiasing, false);
    }

    bool any = false;
    const wmfPen* pen = dc->pen;
    if (stroke && pen && WMF_PEN_STYLE(pen) != PS_NULL) {
        QPen qp(forced.isValid() ? forced : toColor(pen->lopnColor));
        double w = (mapWidth(pen->width) + mapHeight(pen->height)) / 2;
        if (!std::isfinite(w) || w < 1)
            w = 1;
        qp.setWidthF(std::min(w, maxPen_));
        // A pen no wider than a pixel is drawn as one: the cosmetic stroker
        // draws it many times faster than outlining it with joins and caps.
        if (w <= 1)
            qp.setCosmetic(true);
        switch (WMF_PEN_STYLE(pen)) {
        case PS_DASH:
            qp.setStyle(Qt::DashLine);
            break;
        case PS_DOT:
        case PS_ALTERNATE:
            qp.setStyle(Qt::DotLine);
            break;
        case PS_DASHDOT:
            qp.setStyle(Qt::DashDotLine);
            break;
        case PS_DASHDOTDOT:
            qp.setStyle(Qt::DashDotDotLine);
            break;
        default:
            qp.setStyle(Qt::SolidLine);
            break;
        }
        switch (WMF_PEN_ENDCAP(pen)) {
        case PS_ENDCAP_SQUARE:
            qp.setCapStyle(Qt::SquareCap);
            break;
        case PS_ENDCAP_FLAT:
            qp.setCapStyle(Qt::FlatCap);
            break;
        default:
            qp.setCapStyle(Qt::RoundCap);
            break;
        }
        switch (WMF_PEN_JOIN(pen)) {
        case PS_JOIN_BEVEL:
            qp.setJoinStyle(Qt::BevelJoin);
            break;
        case PS_JOIN_MITER:
            qp.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            qp.setJoinStyle(Qt::RoundJoin);
            break;
        }
        painter_.setPen(qp);
        any = true;
    } else {
        painter_.setPen(Qt::NoPen);
    }

    const wmfBrush* brush = dc->brush;
    if (fill && brush && brush->lbStyle != BS_NULL) {
        QBrush qb;
        const QColor color = forced.isValid() ? forced : toColor(brush->lbColor);
        switch (brush->lbStyle) {
        case BS_HATCHED:
            qb = hatchBrush(color, brush->lbHatch, dc);
            break;
        case BS_PATTERN:
        case BS_DIBPATTERN:
        case BS_DIBPATTERNPT:
        case BS_PATTERN8X8:
        case BS_DIBPATTERN8X8:
            if (brush->bmp.data && !forced.isValid()) {
                QImage tile = bitmapImage(brush->bmp, 0, 0, brush->bmp.width, brush->bmp.height);
                qb = tile.isNull() ? QBrush(color) : QBrush(tile);
            } else {
                qb = QBrush(color);
            }
            break;
        default:
            qb = QBrush(color);
            break;
        }
        if (invert)
            qb = QBrush(Qt::white);
        painter_.setBrush(qb);
        any = true;
    } else {
        painter_.setBrush(Qt::NoBrush);
    }
    if (!any)
        restoreStyle();
    return any;
}

void WmfPainterLayer::restoreStyle()
{
    painter_.restore();
    rasterOp_ = false;
}

QImage WmfPainterLayer::bitmapImage(const wmfBMP& bmp, int x0, int y0, int w, int h) const
{
    if (!bitmaps_.count(bmp.data))
        return {};
    const auto* full = static_cast<const QImage*>(bmp.data);
    if (!full || full->isNull() || w <= 0 || h <= 0 || bmp.width == 0 || bmp.height == 0)
        return {};
    x0 = std::clamp(x0, 0, int(bmp.width));
    y0 = std::clamp(y0, 0, int(bmp.height));
    w = std::min(w, int(bmp.width) - x0);
    h = std::min(h, int(bmp.height) - y0);
    if (w <= 0 || h <= 0)
        return {};
    if (x0 == 0 && y0 == 0 && w == bmp.width && h == bmp.height)
        return *full;
    // The source rectangle in the bitmap's pixels, its y counted from the
    // bottom row; the image may hold fewer pixels than the bitmap.
    const double kx = double(full->width()) / bmp.width, ky = double(full->height()) / bmp.height;
    const QRect r(int(std::floor(x0 * kx)), int(std::floor((bmp.height - y0 - h) * ky)),
                  std::max(1, int(std::lround(w * kx))), std::max(1, int(std::lround(h * ky))));
    return full->copy(r & full->rect());
}

void WmfPainterLayer::drawPixel(wmfAPI* api, wmfDrawPixel_t* p)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, p->dc))
        return;
    const QPointF pt = l->map(p->pt);
    const double w = std::max(1.0, l->mapWidth(p->pixel_width));
    const double h = std::max(1.0, l->mapHeight(p->pixel_height));
    l->painter_.fillRect(QRectF(pt, QSizeF(w, h)), toColor(p->color));
}

namespace {

// The player hands over the ends of an arc relative to the ellipse's centre,
// in device units. Their directions pick the angles on the ellipse (in
// QPainterPath's degrees: parametric, counter-clockwise on the image).
double arcAngle(const QRectF& r, double dx, double dy)
{
    const double rx = std::max(r.width() / 2, 1e-9);
    const double ry = std::max(r.height() / 2, 1e-9);
    return qRadiansToDegrees(std::atan2(-dy / ry, dx / rx));
}

double arcSweep(double start, double end)
{
    double sweep = end - start;
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    return sweep;
}

} // namespace

void WmfPainterLayer::paintShape(const QPainterPath& path)
{
    if (painter_.brush().style() != Qt::NoBrush) {
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.fillPath(path, painter_.brush());
    }
    if (painter_.pen().style() != Qt::NoPen) {
        painter_.setRenderHint(QPainter::Antialiasing, !rasterOp_);
        strokeOnly(path);
    }
}

void WmfPainterLayer::strokeOnly(const QPainterPath& path)
{
    // Drawn rather than stroked (QPainter::strokePath), so that a thin pen
    // takes the painter's fast cosmetic stroker.
    const QBrush brush = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
    painter_.setBrush(brush);
}

QBrush WmfPainterLayer::hatchBrush(const QColor& color, unsigned hatch, const wmfDC* dc) const
{
    // One repeat is 8 x 8 pixels of the picture's natural size.
    const int side = std::max(4, int(std::lround(8 * deviceScale_)));
    const double line = std::max(1.0, deviceScale_);
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(dc->bgmode == OPAQUE ? toColor(dc->bgcolor) : QColor(Qt::transparent));
    QPainter t(&tile);
    t.setPen(QPen(color, line, Qt::SolidLine, Qt::FlatCap));
    const double mid = side / 2.0, s = side;
    // Diagonals run from corner to corner and one side beyond, so that the
    // tiles join into unbroken lines.
    auto diagonal = [&](bool down) {
        t.setRenderHint(QPainter::Antialiasing, true);
        for (int k = -1; k <= 1; ++k) {
            if (down)
                t.drawLine(QPointF(k * s, 0), QPointF(k * s + s, s));
            else
                t.drawLine(QPointF(k * s, s), QPointF(k * s + s, 0));
        }
    };
    switch (hatch) {
    case HS_HORIZONTAL:
        t.drawLine(QPointF(0, mid), QPointF(s, mid));
        break;
    case HS_VERTICAL:
        t.drawLine(QPointF(mid, 0), QPointF(mid, s));
        break;
    case HS_FDIAGONAL:
        diagonal(true);
        break;
    case HS_BDIAGONAL:
        diagonal(false);
        break;
    case HS_CROSS:
        t.drawLine(QPointF(0, mid), QPointF(s, mid));
        t.drawLine(QPointF(mid, 0), QPointF(mid, s));
        break;
    default:
        diagonal(true);
        diagonal(false);
        break;
    }
    t.end();
    return QBrush(tile);
}

void WmfPainterLayer::drawArc(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, false))
        return;
    l->paintArc(a, ArcShape::Open);
}

void WmfPainterLayer::drawPie(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    l->paintArc(a, ArcShape::Pie);
}

void WmfPainterLayer::drawChord(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    l->paintArc(a, ArcShape::Chord);
}

void WmfPainterLayer::paintArc(const wmfDrawArc_t* a, ArcShape shape)
{
    const QRectF r = mapRect(a->TL, a->BR);
    // The player reads the record's points the other way round: its "end"
    // is where the arc starts.
    double start = arcAngle(r, a->end.x * sx_, a->end.y * sy_);
    double end = arcAngle(r, a->start.x * sx_, a->start.y * sy_);
    // Arcs run counter-clockwise in the metafile's logical space; where the
    // window's extents flip one axis, that is clockwise on the image.
    if ((a->dc->Window.width < 0) != (a->dc->Window.height < 0))
        std::swap(start, end);
    const double sweep = arcSweep(start, end);
    QPainterPath path;
    if (shape == ArcShape::Pie) {
        path.moveTo(r.center());
        path.arcTo(r, start, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(r, start);
        path.arcTo(r, start, sweep);
        if (shape == ArcShape::Chord)
            path.closeSubpath();
    }
    if (shape == ArcShape::Open)
        strokeOnly(path);
    else
        paintShape(path);
    restoreStyle();
}

void WmfPainterLayer::drawEllipse(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    QPainterPath path;
    path.addEllipse(l->mapRect(a->TL, a->BR));
    l->paintShape(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawLine(wmfAPI* api, wmfDrawLine_t* ln)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, ln->dc) || !l->applyStyle(ln->dc, true, false))
        return;
    l->painter_.drawLine(l->map(ln->from), l->map(ln->to));
    l->restoreStyle();
}

void WmfPainterLayer::polyLine(wmfAPI* api, wmfPolyLine_t* p)
{
    WmfPainterLayer* l = self(api);
    if (!l || !p->pt || p->count < 2 || !l->admit(api, p->dc) || !l->applyStyle(p->dc, true, false))
        return;
    QPolygonF poly;
    poly.reserve(p->count);
    for (unsigned i = 0; i < p->count; ++i)
        poly << l->map(p->pt[i]);
    l->painter_.drawPolyline(poly);
    l->restoreStyle();
}

void WmfPainterLayer::drawPolygon(wmfAPI* api, wmfPolyLine_t* p)
{
    WmfPainterLayer* l = self(api);
    if (!l || !p->pt || p->count < 2 || !l->admit(api, p->dc) || !l->applyStyle(p->dc, true, true))
        return;
    QPolygonF poly;
    poly.reserve(p->count);
    for (unsigned i = 0; i < p->count; ++i)
        poly << l->map(p->pt[i]);
    QPainterPath path;
    path.setFillRule(p->dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(poly);
    path.closeSubpath();
    l->paintShape(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* p)
{
    WmfPainterLayer* l = self(api);
    if (!l || !p->pt || !p->count || !l->admit(api, p->dc) || !l->applyStyle(p->dc, true, true))
        return;
    QPainterPath path;
    path.setFillRule(p->dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    for (unsigned k = 0; k < p->npoly; ++k) {
        if (!p->pt[k] || p->count[k] < 2)
            continue;
        QPolygonF poly;
        poly.reserve(p->count[k]);
        for (unsigned i = 0; i < p->count[k]; ++i)
            poly << l->map(p->pt[k][i]);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    l->paintShape(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawRectangle(wmfAPI* api, wmfDrawRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, r->dc) || !l->applyStyle(r->dc, true, true))
        return;
    const QRectF rect = l->mapRect(r->TL, r->BR);
    QPainterPath path;
    if (r->width > 0 || r->height > 0)
        path.addRoundedRect(rect, l->mapWidth(r->width) / 2, l->mapHeight(r->height) / 2);
    else
        path.addRect(rect);
    l->paintShape(path);
    l->restoreStyle();
}

void WmfPainterLayer::ropDraw(wmfAPI* api, wmfROP_Draw_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, r->dc))
        return;
    l->ropFill(l->mapRect(r->TL, r->BR), r->ROP, r->dc);
}

void WmfPainterLayer::ropFill(const QRectF& rect, unsigned long rop, wmfDC* dc)
{
    QPainter& p = painter_;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case BLACKNESS:
        p.fillRect(rect, Qt::black);
        return;
    case WHITENESS:
        p.fillRect(rect, Qt::white);
        return;
    case DSTINVERT:
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(rect, Qt::white);
        p.restore();
        return;
    case PATINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    default:
        break;
    }
    // The brush alone, whatever the pen and the binary raster operation.
    const int rop2 = dc->ROPmode;
    dc->ROPmode = R2_COPYPEN;
    const bool any = applyStyle(dc, false, true);
    dc->ROPmode = rop2;
    if (!any)
        return;
    if (mode != QPainter::CompositionMode_SourceOver)
        p.setCompositionMode(mode);
    p.fillRect(rect, p.brush());
    restoreStyle();
}

void WmfPainterLayer::bmpRead(wmfAPI* api, wmfBMP_Read_t* b)
{
    // Called from inside the player, which an exception must not cross.
    try {
        readBitmap(api, b);
    } catch (const std::bad_alloc&) {
        b->bmp.data = nullptr;
    }
}

void WmfPainterLayer::readBitmap(wmfAPI* api, wmfBMP_Read_t* b)
{
    // Every bitmap the player holds is an image of ours. Uncompressed ones
    // are decoded here; run-length ones through the library's own reader
    // (fed through the capped allocator), then copied.
    b->bmp.data = nullptr;
    QImage img;
    QSize size;
    if (b->buffer && b->length > 0) {
        const std::size_t length = std::size_t(b->length);
        size = dibSize(b->buffer, length);
        if (isEmbeddedImage(b->buffer, length)) {
            // A JPEG or PNG stream: decoded here, or nothing is drawn (the
            // player's reader does not know them).
            img = decodeEmbeddedImage(b->buffer, length, kMaxBitmapPixels);
            if (img.isNull())
                return;
        } else {
            img = decodeDib(b->buffer, length, kMaxBitmapPixels);
        }
    }
    if (img.isNull()) {
        wmf_ipa_bmp_read(api, b);
        if (!b->bmp.data)
            return;
        const int w = b->bmp.width, h = b->bmp.height;
        if (w > 0 && h > 0 && qint64(w) * h <= kMaxBitmapPixels)
            img = QImage(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y));
            for (int x = 0; x < w; ++x) {
                wmfRGB rgb{255, 255, 255};
                const int opacity = wmf_ipa_bmp_color(api, &b->bmp, &rgb, unsigned(x), unsigned(y));
                line[x] = qRgba(rgb.r, rgb.g, rgb.b, opacity < 0 ? 0 : 255);
            }
        }
        wmf_ipa_bmp_free(api, &b->bmp);
        b->bmp.data = nullptr;
        if (img.isNull())
            return;
        size = img.size();
    }
    // The bitmap's own size (the image may hold fewer pixels).
    if (size.isEmpty() || size.width() > 0xFFFF || size.height() > 0xFFFF)
        return;
    b->bmp.width = std::uint16_t(size.width());
    b->bmp.height = std::uint16_t(size.height());
    WmfPainterLayer* l = self(api);
    if (!l)
        return;
    b->bmp.data = new QImage(std::move(img));
    l->bitmaps_.insert(b->bmp.data);
}

void WmfPainterLayer::bmpFree(wmfAPI* api, wmfBMP* b)
{
    WmfPainterLayer* l = self(api);
    if (l && l->bitmaps_.erase(b->data))
        delete static_cast<QImage*>(b->data);
    b->data = nullptr;
}

void WmfPainterLayer::bmpDraw(wmfAPI* api, wmfBMP_Draw_t* b)
{
    WmfPainterLayer* l = self(api);
    if (!l || !b->bmp.data || !l->admit(api, b->dc, b->type == SRCAND))
        return;
    QImage img = l->bitmapImage(b->bmp, b->crop.x, b->crop.y, b->crop.w, b->crop.h);
    if (img.isNull())
        return;
    const QPointF tl = l->map(b->pt);
    const double w = l->mapWidth(double(b->crop.w) * b->pixel_width);
    const double h = l->mapHeight(double(b->crop.h) * b->pixel_height);
    if (w <= 0 || h <= 0)
        return;
    const QRectF target(tl, QSizeF(w, h));
    QPainter& p = l->painter_;
    // A transparent picture as some writers put it: a mask ORed in (white
    // where the picture is opaque), then the picture ANDed over the same
    // place. Taken together, the mask's grey is the picture's opacity, as
    // the writers' own readers take it: exact for two-level masks, and
    // right for the graded ones too, where the bit operations alone would
    // leave a solid box.
    if (b->type == SRCPAINT) {
        l->pendingMask_ = img.convertToFormat(QImage::Format_RGB32);
        l->pendingMaskTarget_ = target;
        return;
    }
    if (b->type == SRCAND && !l->pendingMask_.isNull()) {
        const QRectF m = l->pendingMaskTarget_;
        if (std::abs(m.left() - target.left()) < 1 && std::abs(m.top() - target.top()) < 1 &&
            std::abs(m.width() - target.width()) < 1 && std::abs(m.height() - target.height()) < 1) {
            QImage mask = l->pendingMask_.size() == img.size()
                              ? l->pendingMask_
                              : l->pendingMask_.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            l->pendingMask_ = QImage();
            QImage picture = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                const auto* alpha = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    line[x] = (line[x] & 0x00FFFFFFu) | (std::uint32_t(qGray(alpha[x])) << 24);
            }
            p.drawImage(target, picture);
            return;
        }
        l->flushMask();
    }
    // The ternary raster operations the writers use, source (S), pattern
    // (the brush, P) and destination (D) combined on the opaque canvas.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (b->type) {
    case SRCCOPY:
        break;
    case SRCPAINT: // S | D
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case SRCAND: // S & D
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCINVERT: // S ^ D
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case SRCERASE: // S & ~D
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case NOTSRCCOPY: // ~S
        mode = QPainter::RasterOp_NotSource;
        break;
    case NOTSRCERASE: // ~(S | D)
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    case MERGEPAINT: // ~S | D
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    case MERGECOPY: { // S & P, copied
        if (b->dc->brush && b->dc->brush->lbStyle != BS_NULL) {
            img = img.convertToFormat(QImage::Format_RGB32);
            QPainter q(&img);
            q.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            q.fillRect(img.rect(), toColor(b->dc->brush->lbColor));
        }
        break;
    }
    case PATCOPY:
    case PATINVERT:
    case BLACKNESS:
    case WHITENESS:
    case DSTINVERT: {
        l->ropFill(target, b->type, b->dc);
        return;
    }
    default:
        break;
    }
    p.save();
    if (mode != QPainter::CompositionMode_SourceOver) {
        // Bit operations need opaque source pixels and no blended edges.
        img = img.convertToFormat(QImage::Format_RGB32);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(mode);
    }
    p.drawImage(target, img);
    p.restore();
}

namespace {

// A font's average character width as the format's fonts define it: the
// advances of the lower-case letters and the space, weighted by how often
// they occur in English text. (Fonts' own figure is often an average over
// every glyph they have, far wider for fonts with many scripts.)
double averageCharWidth(const QFontMetricsF& fm)
{
    static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                         56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
    double sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += fm.horizontalAdvance(QChar(u'a' + i)) * kWeights[i];
    sum += fm.horizontalAdvance(QChar(u' ')) * kWeights[26];
    return sum / 1000;
}

} // namespace

WmfPainterLayer::TextStyle WmfPainterLayer::textStyle(const wmfDC* dc, double heightPx) const
{
    TextStyle style;
    QFont& font = style.font;
    // Unhinted outlines advance in proportion to their size, so that strings
    // keep their length at every scale the picture is drawn at.
    font.setHintingPreference(QFont::PreferNoHinting);
    const wmfFont* wf = dc->font;
    FontFields fields{std::int16_t(-std::min<int>(wf ? wf->lfHeight : 0, 32767)), 0};
    if (wf) {
        if (const auto it = fontOf_.find(wf); it != fontOf_.end())
            fields = it->second;
        const QString face = faceOf(wf);
        if (!face.isEmpty())
            font.setFamily(face);
        // The symbol fonts' glyphs come as Unicode (decodeText): faces that
        // have those characters draw them, whatever font answers to the name.
        if (face.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
            font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
        else if (isMtExtraFace(face))
            font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("serif")});
        else if (isSymbolFace(face))
            font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Nimbus Roman"),
                              QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
        font.setWeight(QFont::Weight(std::clamp(int(wf->lfWeight ? wf->lfWeight : 400), 100, 900)));
        font.setItalic(wf->lfItalic);
        font.setUnderline(wf->lfUnderline);
        font.setStrikeOut(wf->lfStrikeOut);
    }
    int px = std::max(1, int(std::lround(heightPx)));
    font.setPixelSize(px);
    // The cell (ascent plus descent) in ems. Faces standing in for the
    // metafile's, with glyphs for many scripts, report taller cells than
    // the faces they replace: held to the range of the common ones.
    const QFontMetricsF plain(font, image_);
    const double cellEm = plain.height() > 0 ? plain.height() / px : 1.15;
    const double heldEm = std::clamp(cellEm, 1.0, 1.2);
    if (fields.height > 0) {
        // A positive height is the cell's; the em is that less the internal leading.
        heightPx /= heldEm;
        px = std::max(1, int(std::lround(heightPx)));
        font.setPixelSize(px);
    }
    style.scale = heightPx / px;
    const QFontMetricsF fm(font, image_);
    style.ascent = fm.ascent() * style.scale * heldEm / cellEm;
    style.descent = fm.descent() * style.scale * heldEm / cellEm;
    if (fields.width != 0) {
        // The width asked is the average character width: narrow or widen
        // the glyphs by its ratio to the font's own.
        const double wanted = mapWidth(std::abs(double(fields.width) * dc->pixel_width));
        const double own = averageCharWidth(QFontMetricsF(font, image_)) * style.scale;
        if (own > 0 && wanted > 0)
            font.setStretch(std::clamp(int(std::lround(100 * wanted / own)), 1, 4000));
    }
    return style;
}

void WmfPainterLayer::drawText(wmfAPI* api, wmfDrawText_t* t)
{
    WmfPainterLayer* l = self(api);
    if (!l || !t->str || !l->admit(api, t->dc))
        return;
    // With a spacing array the player sends one byte per call, each at the
    // sum of the advances before it; only the first carries the string's box.
    const bool laterGlyph = t->bbox.TL.x == t->bbox.TR.x && t->bbox.TL.y == t->bbox.TR.y &&
                            t->bbox.TL.x == t->bbox.BR.x && t->bbox.TL.y == t->bbox.BR.y;
    if (!laterGlyph)
        l->leadHeld_ = false; // a lead byte that ended the last string
    const int charset = t->dc->font ? t->dc->font->lfCharSet : 0;
    if (std::strlen(t->str) == 1 && isDoubleByteCharset(charset)) {
        // Two-byte characters come a byte at a time, the spacing array
        // holding one advance per byte: the pair is drawn where its first
        // byte was placed, and the next character after both advances.
        const auto byte = static_cast<unsigned char>(t->str[0]);
        if (l->leadHeld_) {
            l->leadHeld_ = false;
            char pair[3] = {char(l->leadByte_), char(byte), 0};
            wmfDrawText_t first = l->leadCall_;
            first.str = pair;
            l->paintText(&first, true);
            return;
        }
        if (isLeadByte(charset, byte)) {
            l->leadHeld_ = true;
            l->leadByte_ = byte;
            l->leadCall_ = *t;
            return;
        }
    }
    l->paintText(t, std::strlen(t->str) == 1);
}

void WmfPainterLayer::paintText(const wmfDrawText_t* t, bool oneGlyph)
{
    WmfPainterLayer* l = this;
    wmfDC* dc = t->dc;
    const wmfFont* wf = dc->font;
    const QString face = l->faceOf(wf);
    const QString text = decodeText(t->str, wf ? wf->lfCharSet : 0, face);
    const double heightPx = l->mapHeight(t->font_height);
    if (text.isEmpty() || !(heightPx >= 0.5) || heightPx > 4 * l->maxPen_)
        return;

    const bool laterGlyph = t->bbox.TL.x == t->bbox.TR.x && t->bbox.TL.y == t->bbox.TR.y &&
                            t->bbox.TL.x == t->bbox.BR.x && t->bbox.TL.y == t->bbox.BR.y;

    QPainter& p = l->painter_;
    p.save();
    const QRectF box = l->mapRect(t->TL, t->BR);
    if ((t->flags & ETO_CLIPPED) && !box.isEmpty())
        p.setClipRect(box, Qt::IntersectClip);
    if ((t->flags & ETO_OPAQUE) && !laterGlyph)
        p.fillRect(box, toColor(dc->bgcolor));

    const TextStyle style = l->textStyle(dc, heightPx);
    const QFontMetricsF fm(style.font, l->image_);
    const double ascent = style.ascent, descent = style.descent;
    const double degrees = wf ? wf->lfEscapement / 10.0 : 0.0; // counter-clockwise
    const double rad = qDegreesToRadians(degrees);
    const QPointF along(std::cos(rad), -std::sin(rad)), down(std::sin(rad), std::cos(rad));

    // Undo the player's approximate alignment to get the record's reference
    // point. It moves top-aligned text down by the font height, takes bottom
    // for baseline, and centres right-aligned text as well as centred.
    const unsigned align = dc->textalign;
    const QPointF placed = l->map(t->pt);
    const QPointF playerDrop = (align & TA_BASELINE) ? QPointF() : heightPx * down;
    const double playerWidth = QLineF(l->map(t->bbox.TL), l->map(t->bbox.TR)).length();
    const QPointF playerShift = (align & TA_CENTER) ? -playerWidth / 2 * along : QPointF();

    // Character extra applies to strings without a spacing array.
    const double extra = oneGlyph ? 0.0 : l->mapWidth(double(std::int16_t(dc->charextra)) * dc->pixel_width);
    const QList<uint> glyphs = text.toUcs4();
    double width = fm.horizontalAdvance(text) * style.scale + extra * glyphs.size();
    if (oneGlyph && !laterGlyph)
        width = playerWidth; // the spacing array's whole advance, or one glyph's

    QPointF start;
    if (laterGlyph) {
        start = placed - playerDrop + l->runShift_;
    } else {
        QPointF origin = placed - playerDrop - playerShift;
        const QPointF playerCp = (align & TA_CENTER) ? origin : placed;
        if ((align & TA_UPDATECP) && QLineF(origin, l->cpFromPlayer_).length() < 0.01)
            origin = l->cpOurs_;
        double shift = 0;
        if ((align & TA_CENTER) == TA_CENTER)
            shift = width / 2;
        else if (align & TA_RIGHT)
            shift = width;
        start = origin - shift * along;
        if ((align & TA_BASELINE) == TA_BOTTOM)
            start -= descent * down;
        else if (!(align & TA_BASELINE))
            start += ascent * down;
        // Where the player placed the string, to carry its later glyphs along.
        l->runShift_ = start - (placed - playerDrop);
        if (align & TA_UPDATECP) {
            l->cpFromPlayer_ = playerCp;
            if ((align & TA_CENTER) == TA_CENTER)
                l->cpOurs_ = origin;
            else if (align & TA_RIGHT)
                l->cpOurs_ = origin - width * along;
            else
                l->cpOurs_ = origin + width * along;
        }
        if (dc->bgmode == OPAQUE && !(t->flags & ETO_OPAQUE)) {
            QPolygonF back;
            back << start - ascent * down << start - ascent * down + width * along
                 << start + descent * down + width * along << start + descent * down;
            p.setPen(Qt::NoPen);
            p.setBrush(toColor(dc->bgcolor));
            p.drawPolygon(back);
        }
    }

    p.translate(start);
    p.rotate(-degrees);
    p.scale(style.scale, style.scale);
    p.setFont(style.font);
    p.setPen(toColor(dc->textcolor));
    if (extra == 0) {
        p.drawText(QPointF(0, 0), text);
    } else {
        double x = 0;
        for (const uint g : glyphs) {
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&g), 1);
            p.drawText(QPointF(x, 0), one);
            x += fm.horizontalAdvance(one) + extra / style.scale;
        }
    }
    p.restore();
}

void WmfPainterLayer::floodInterior(wmfAPI* api, wmfFlood_t* f)
{
    WmfPainterLayer* l = self(api);
    if (l && l->admit(api, f->dc))
        l->floodFill(f, false);
}

void WmfPainterLayer::floodExterior(wmfAPI* api, wmfFlood_t* f)
{
    WmfPainterLayer* l = self(api);
    if (l && l->admit(api, f->dc))
        l->floodFill(f, f->type == FLOODFILLSURFACE);
}

void WmfPainterLayer::floodFill(wmfFlood_t* f, bool surface)
{
    const QPointF at = map(f->pt);
    const int x0 = int(std::floor(at.x())), y0 = int(std::floor(at.y()));
    if (!image_->rect().contains(x0, y0) || !applyStyle(f->dc, false, true))
        return;
    // Surface: the area of the given colour around the point; border: the
    // area around it up to the given colour. Edges drawn antialiased are
    // only near the colour, hence the tolerances.
    const QColor key = toColor(f->color);
    auto fillable = [&](QRgb c) {
        const int d = std::max(
            {std::abs(qRed(c) - key.red()), std::abs(qGreen(c) - key.green()), std::abs(qBlue(c) - key.blue())});
        return surface ? d <= 24 : d > 96;
    };
    const int w = image_->width(), h = image_->height();
    auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]; };
    if (!fillable(pixel(x0, y0))) {
        restoreStyle();
        return;
    }
    // Span fill: each entry is a seed whose row is filled left and right.
    std::vector<std::uint8_t> inside(std::size_t(w) * h, 0);
    std::vector<QPoint> seeds{QPoint(x0, y0)};
    int left = x0, right = x0, top = y0, bottom = y0;
    while (!seeds.empty()) {
        const QPoint s = seeds.back();
        seeds.pop_back();
        std::uint8_t* row = inside.data() + std::size_t(s.y()) * w;
        if (row[s.x()] || !fillable(pixel(s.x(), s.y())))
            continue;
        int a = s.x(), b = s.x();
        while (a > 0 && !row[a - 1] && fillable(pixel(a - 1, s.y())))
            --a;
        while (b + 1 < w && !row[b + 1] && fillable(pixel(b + 1, s.y())))
            ++b;
        std::fill(row + a, row + b + 1, 1);
        left = std::min(left, a);
        right = std::max(right, b);
        top = std::min(top, s.y());
        bottom = std::max(bottom, s.y());
        for (const int y : {s.y() - 1, s.y() + 1}) {
            if (y < 0 || y >= h)
                continue;
            const std::uint8_t* next = inside.data() + std::size_t(y) * w;
            for (int x = a; x <= b; ++x) {
                if (!next[x] && (x == a || next[x - 1] || !fillable(pixel(x - 1, y))) && fillable(pixel(x, y)))
                    seeds.emplace_back(x, y);
            }
        }
    }
    // The brush painted over the area's bounds, then cut to the area.
    const QRect bounds(QPoint(left, top), QPoint(right, bottom));
    QImage area(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    area.fill(Qt::transparent);
    QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bounds.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        const std::uint8_t* row = inside.data() + std::size_t(y + top) * w + left;
        for (int x = 0; x < bounds.width(); ++x)
            line[x] = row[x] ? 0xFF000000u : 0u;
    }
    {
        QPainter ap(&area);
        ap.translate(-bounds.topLeft());
        ap.fillRect(bounds, painter_.brush());
        ap.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        ap.drawImage(bounds.topLeft(), mask);
    }
    painter_.drawImage(bounds.topLeft(), area);
    restoreStyle();
}

void WmfPainterLayer::regionClip(wmfAPI* api, wmfPolyRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->painter_.isActive())
        return;
    l->resolveMapping(r->dc);
    l->flushMask();
    std::vector<QRectF> rects;
    if (r->count && r->TL && r->BR && r->count <= kMaxClipRects) {
        rects.reserve(r->count);
        for (unsigned i = 0; i < r->count; ++i)
            rects.push_back(l->mapRect(r->TL[i], r->BR[i]));
    }
    // The player sets the clip again at every restored state: unchanged, it
    // is left alone (setting a clip is far dearer than drawing in it).
    if (rects == l->clipRects_)
        return;
    l->clipRects_ = rects;
    if (rects.empty()) {
        l->painter_.setClipping(false);
    } else if (rects.size() == 1) {
        l->painter_.setClipRect(rects.front());
    } else {
        QPainterPath path;
        for (const QRectF& q : rects)
            path.addRect(q);
        l->painter_.setClipPath(path);
    }
}

void WmfPainterLayer::regionPaint(wmfAPI* api, wmfPolyRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !r->count || !r->TL || !r->BR || !l->admit(api, r->dc) || !l->applyStyle(r->dc, false, true))
        return;
    for (unsigned i = 0; i < r->count && i < kMaxClipRects; ++i)
        l->painter_.fillRect(l->mapRect(r->TL[i], r->BR[i]), l->painter_.brush());
    l->restoreStyle();
}

void WmfPainterLayer::regionFrame(wmfAPI* api, wmfPolyRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !r->count || !r->TL || !r->BR || !l->admit(api, r->dc) || !l->applyStyle(r->dc, false, true))
        return;
    const double fw = std::max(1.0, l->mapWidth(r->width));
    const double fh = std::max(1.0, l->mapHeight(r->height));
    const QBrush brush = l->painter_.brush();
    for (unsigned i = 0; i < r->count && i < kMaxClipRects; ++i) {
        const QRectF q = l->mapRect(r->TL[i], r->BR[i]);
        l->painter_.fillRect(QRectF(q.left(), q.top(), q.width(), fh), brush);
        l->painter_.fillRect(QRectF(q.left(), q.bottom() - fh, q.width(), fh), brush);
        l->painter_.fillRect(QRectF(q.left(), q.top(), fw, q.height()), brush);
        l->painter_.fillRect(QRectF(q.right() - fw, q.top(), fw, q.height()), brush);
    }
    l->restoreStyle();
}

} // namespace mf::wmf
