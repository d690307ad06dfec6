#include "WmfPainterLayer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>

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

Qt::BrushStyle hatchStyle(unsigned hatch)
{
    switch (hatch) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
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
    if (frame_.isEmpty() || !dc)
        return;
    // The player's logical-to-device step: (logical - window origin) times
    // the pixel size, negative along an axis whose window extent is.
    const double pw = dc->Window.width < 0 ? -dc->pixel_width : dc->pixel_width;
    const double ph = dc->Window.height < 0 ? -dc->pixel_height : dc->pixel_height;
    const double x1 = (frame_.left() - dc->Window.Ox) * pw, x2 = (frame_.right() - dc->Window.Ox) * pw;
    const double y1 = (frame_.top() - dc->Window.Oy) * ph, y2 = (frame_.bottom() - dc->Window.Oy) * ph;
    wmfD_Rect r;
    r.TL.x = float(std::min(x1, x2));
    r.BR.x = float(std::max(x1, x2));
    r.TL.y = float(std::min(y1, y2));
    r.BR.y = float(std::max(y1, y2));
    const double bw = double(r.BR.x) - r.TL.x, bh = double(r.BR.y) - r.TL.y;
    if (!std::isfinite(bw) || !std::isfinite(bh) || bw <= 0 || bh <= 0)
        return;
    // Trust the frame only where it holds most of what the player measured:
    // files whose frame is in other units than their records keep the
    // measured extent.
    const QRectF measured(QPointF(bbox_.TL.x, bbox_.TL.y), QPointF(bbox_.BR.x, bbox_.BR.y));
    const QRectF framed(QPointF(r.TL.x, r.TL.y), QPointF(r.BR.x, r.BR.y));
    const QRectF common = measured.intersected(framed);
    const double measuredArea = measured.width() * measured.height();
    if (measuredArea <= 0 || common.width() * common.height() < 0.5 * measuredArea ||
        framed.width() * framed.height() > 16 * measuredArea)
        return;
    setTarget(image_, r);
    mappingResolved_ = true;
}

bool WmfPainterLayer::admit(wmfAPI* api, const wmfDC* dc)
{
    resolveMapping(dc);
    if (!painter_.isActive())
        return false;
    if (pastDeadline()) {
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
    l->image_->fill(Qt::white);
    l->painter_.begin(l->image_);
    l->painter_.setRenderHint(QPainter::Antialiasing);
    l->painter_.setRenderHint(QPainter::TextAntialiasing);
    l->painter_.setRenderHint(QPainter::SmoothPixmapTransform);
}

void WmfPainterLayer::deviceEnd(wmfAPI* api)
{
    if (WmfPainterLayer* l = self(api); l && l->painter_.isActive())
        l->painter_.end();
}

bool WmfPainterLayer::applyStyle(wmfDC* dc, bool stroke, bool fill)
{
    painter_.save();
    QColor forced;
    bool invert = false;
    switch (dc->ROPmode) {
    case R2_NOP:
        return false;
    case R2_BLACK:
        forced = Qt::black;
        break;
    case R2_WHITE:
        forced = Qt::white;
        break;
    case R2_NOT:
        invert = true;
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case R2_XORPEN:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case R2_NOTXORPEN:
        painter_.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    default:
        break;
    }

    bool any = false;
    const wmfPen* pen = dc->pen;
    if (stroke && pen && WMF_PEN_STYLE(pen) != PS_NULL) {
        QPen qp(forced.isValid() ? forced : toColor(pen->lopnColor));
        double w = (mapWidth(pen->width) + mapHeight(pen->height)) / 2;
        if (!std::isfinite(w) || w < 1)
            w = 1;
        qp.setWidthF(std::min(w, maxPen_));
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
            qb = QBrush(color, hatchStyle(brush->lbHatch));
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
        painter_.restore();
    return any;
}

void WmfPainterLayer::restoreStyle()
{
    painter_.restore();
}

QImage WmfPainterLayer::bitmapImage(const wmfBMP& bmp, int x0, int y0, int w, int h) const
{
    if (!bmp.data || w <= 0 || h <= 0 || qint64(w) * h > kMaxBitmapPixels)
        return {};
    x0 = std::clamp(x0, 0, int(bmp.width));
    y0 = std::clamp(y0, 0, int(bmp.height));
    w = std::min(w, int(bmp.width) - x0);
    h = std::min(h, int(bmp.height) - y0);
    if (w <= 0 || h <= 0)
        return {};
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    wmfBMP copy = bmp;
    for (int j = 0; j < h; ++j) {
        // Bitmap rows are stored bottom-up.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(h - 1 - j));
        for (int i = 0; i < w; ++i) {
            wmfRGB rgb{255, 255, 255};
            const int opacity = wmf_ipa_bmp_color(api_, &copy, &rgb, unsigned(x0 + i), unsigned(y0 + j));
            line[i] = qRgba(rgb.r, rgb.g, rgb.b, opacity < 0 ? 0 : 255);
        }
    }
    return out;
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

// libwmf gives arc ends as points; a point's direction from the centre picks
// the angle on the ellipse (in QPainterPath's degrees, counter-clockwise).
double arcAngle(const QRectF& r, const QPointF& p)
{
    const QPointF c = r.center();
    const double rx = std::max(r.width() / 2, 1e-9);
    const double ry = std::max(r.height() / 2, 1e-9);
    return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx));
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

void WmfPainterLayer::drawArc(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, false))
        return;
    const QRectF r = l->mapRect(a->TL, a->BR);
    const double start = arcAngle(r, l->map(a->start));
    const double sweep = arcSweep(start, arcAngle(r, l->map(a->end)));
    QPainterPath path;
    path.arcMoveTo(r, start);
    path.arcTo(r, start, sweep);
    l->painter_.strokePath(path, l->painter_.pen());
    l->restoreStyle();
}

void WmfPainterLayer::drawPie(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    const QRectF r = l->mapRect(a->TL, a->BR);
    const double start = arcAngle(r, l->map(a->start));
    const double sweep = arcSweep(start, arcAngle(r, l->map(a->end)));
    QPainterPath path;
    path.moveTo(r.center());
    path.arcTo(r, start, sweep);
    path.closeSubpath();
    l->painter_.drawPath(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawChord(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    const QRectF r = l->mapRect(a->TL, a->BR);
    const double start = arcAngle(r, l->map(a->start));
    const double sweep = arcSweep(start, arcAngle(r, l->map(a->end)));
    QPainterPath path;
    path.arcMoveTo(r, start);
    path.arcTo(r, start, sweep);
    path.closeSubpath();
    l->painter_.drawPath(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawEllipse(wmfAPI* api, wmfDrawArc_t* a)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, a->dc) || !l->applyStyle(a->dc, true, true))
        return;
    l->painter_.drawEllipse(l->mapRect(a->TL, a->BR));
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
    l->painter_.drawPolygon(poly, p->dc->polyfillmode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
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
    l->painter_.drawPath(path);
    l->restoreStyle();
}

void WmfPainterLayer::drawRectangle(wmfAPI* api, wmfDrawRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, r->dc) || !l->applyStyle(r->dc, true, true))
        return;
    const QRectF rect = l->mapRect(r->TL, r->BR);
    if (r->width > 0 || r->height > 0)
        l->painter_.drawRoundedRect(rect, l->mapWidth(r->width) / 2, l->mapHeight(r->height) / 2);
    else {
        // Square rectangles are often laid edge to edge (bands, tiles):
        // filled on whole pixels they meet without antialiased seams.
        l->painter_.setRenderHint(QPainter::Antialiasing, false);
        l->painter_.drawRect(rect);
        l->painter_.setRenderHint(QPainter::Antialiasing, true);
    }
    l->restoreStyle();
}

void WmfPainterLayer::ropDraw(wmfAPI* api, wmfROP_Draw_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->admit(api, r->dc))
        return;
    const QRectF rect = l->mapRect(r->TL, r->BR);
    QPainter& p = l->painter_;
    switch (r->ROP) {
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
    default:
        break;
    }
    if (!l->applyStyle(r->dc, false, true))
        return;
    if (r->ROP == PATINVERT)
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(rect, p.brush());
    l->restoreStyle();
}

void WmfPainterLayer::bmpRead(wmfAPI* api, wmfBMP_Read_t* b)
{
    // The library's own reader, fed through the capped allocator.
    wmf_ipa_bmp_read(api, b);
}

void WmfPainterLayer::bmpFree(wmfAPI* api, wmfBMP* b)
{
    wmf_ipa_bmp_free(api, b);
}

void WmfPainterLayer::bmpDraw(wmfAPI* api, wmfBMP_Draw_t* b)
{
    WmfPainterLayer* l = self(api);
    if (!l || !b->bmp.data || !l->admit(api, b->dc))
        return;
    const QImage img = l->bitmapImage(b->bmp, b->crop.x, b->crop.y, b->crop.w, b->crop.h);
    if (img.isNull())
        return;
    const QPointF tl = l->map(b->pt);
    const double w = l->mapWidth(double(b->crop.w) * b->pixel_width);
    const double h = l->mapHeight(double(b->crop.h) * b->pixel_height);
    if (w <= 0 || h <= 0)
        return;
    l->painter_.drawImage(QRectF(tl, QSizeF(w, h)), img);
}

void WmfPainterLayer::drawText(wmfAPI* api, wmfDrawText_t* t)
{
    WmfPainterLayer* l = self(api);
    if (!l || !t->str || !l->admit(api, t->dc))
        return;
    const QString text = QString::fromLatin1(t->str);
    QPainter& p = l->painter_;
    wmfDC* dc = t->dc;
    p.save();
    if (t->flags & ETO_CLIPPED)
        p.setClipRect(l->mapRect(t->TL, t->BR), Qt::IntersectClip);
    if (t->flags & ETO_OPAQUE)
        p.fillRect(l->mapRect(t->TL, t->BR), toColor(dc->bgcolor));
    if (dc->bgmode == OPAQUE) {
        QPolygonF box;
        box << l->map(t->bbox.TL) << l->map(t->bbox.TR) << l->map(t->bbox.BR) << l->map(t->bbox.BL);
        p.setPen(Qt::NoPen);
        p.setBrush(toColor(dc->bgcolor));
        p.drawPolygon(box);
    }

    const double pixelHeight = l->mapHeight(t->font_height);
    if (text.isEmpty() || !(pixelHeight >= 0.5) || pixelHeight > 4 * l->maxPen_) {
        p.restore();
        return;
    }
    QFont font;
    const wmfFont* wf = dc->font;
    if (wf) {
        if (wf->lfFaceName && *wf->lfFaceName)
            font.setFamily(QString::fromLatin1(wf->lfFaceName));
        font.setWeight(QFont::Weight(std::clamp(int(wf->lfWeight ? wf->lfWeight : 400), 100, 900)));
        font.setItalic(wf->lfItalic);
        font.setUnderline(wf->lfUnderline);
        font.setStrikeOut(wf->lfStrikeOut);
    }
    font.setPixelSize(std::max(1, int(std::lround(pixelHeight))));
    const double fontScale = pixelHeight / font.pixelSize();

    // libwmf laid the string out with its own font metrics; stretch ours to
    // the width it reserved so that lines keep their layout.
    const QFontMetricsF fm(font, l->image_);
    const double natural = fm.horizontalAdvance(text) * fontScale;
    const QLineF baseline(l->map(t->bbox.BL), l->map(t->bbox.BR));
    double stretch = 1;
    if (natural > 0 && baseline.length() > 0)
        stretch = std::clamp(baseline.length() / natural, 0.25, 4.0);

    const double angle = wf ? -double(wf->lfEscapement) / 10.0 : 0.0;
    p.translate(l->map(t->pt));
    p.rotate(angle);
    p.scale(stretch * fontScale, fontScale);
    p.setFont(font);
    p.setPen(toColor(dc->textcolor));
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void WmfPainterLayer::regionClip(wmfAPI* api, wmfPolyRectangle_t* r)
{
    WmfPainterLayer* l = self(api);
    if (!l || !l->painter_.isActive())
        return;
    l->resolveMapping(r->dc);
    if (!r->count || !r->TL || !r->BR || r->count > kMaxClipRects) {
        l->painter_.setClipping(false);
        return;
    }
    QPainterPath path;
    for (unsigned i = 0; i < r->count; ++i)
        path.addRect(l->mapRect(r->TL[i], r->BR[i]));
    l->painter_.setClipPath(path);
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
