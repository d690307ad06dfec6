#pragma once

// A libwmf device layer that paints the player's primitives with QPainter.
// libwmf keeps the device-context state and hands over device coordinates;
// this layer maps them from the picture's bounding box onto the image.

#include "WmfText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/ipa.h>
}

namespace mf::wmf {

class WmfPainterLayer {
public:
    // Installed through WMF_OPT_FUNCTION: wmf_api_create() calls install(),
    // which links the callbacks and points API->device_data at the layer
    // named by the InstallScope alive on this thread.
    static void install(wmfAPI* api);
    class InstallScope {
    public:
        explicit InstallScope(WmfPainterLayer* layer);
        ~InstallScope();
    };

    // Where to paint: the player's bounding box maps onto the whole image.
    void setTarget(QImage* image, const wmfD_Rect& bbox);
    // The file's window (a placeable file's frame, or the window its records
    // set) is the picture: once the first primitive shows how the device
    // context maps logical units, the window rather than the drawing's
    // extent fills the image, and drawing outside it is clipped.
    void setWindowMapped(bool mapped) { windowMapped_ = mapped; }
    // Image pixels per pixel of the picture's natural size: hatch patterns
    // are eight natural pixels to a repeat, as on the screen they were drawn for.
    void setDeviceScale(double scale) { deviceScale_ = scale > 0 ? scale : 1; }
    // The file's font records as written, for the fields the player drops;
    // called once the player exists, it becomes the player's font engine:
    // it follows each font the player makes and measures its strings.
    void watchFonts(wmfAPI* api, std::vector<FontFields> fonts);
    void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    bool pastDeadline() const { return std::chrono::steady_clock::now() > deadline_; }

    // Ends painting (playback may stop before the device end).
    void finish()
    {
        if (painter_.isActive()) {
            flushMask();
            painter_.end();
        }
    }

    // Number of primitives painted, for diagnostics.
    int primitives() const { return primitives_; }

private:
    static WmfPainterLayer* self(wmfAPI* api);

    static void deviceOpen(wmfAPI*) {}
    static void deviceClose(wmfAPI*) {}
    static void deviceBegin(wmfAPI* api);
    static void deviceEnd(wmfAPI* api);
    static void floodInterior(wmfAPI* api, wmfFlood_t* f);
    static void floodExterior(wmfAPI* api, wmfFlood_t* f);
    static void mapFont(wmfAPI* api, wmfFont* font);
    static float stringWidth(wmfAPI* api, wmfFont* font, char* str);
    static void drawPixel(wmfAPI* api, wmfDrawPixel_t* p);
    static void drawPie(wmfAPI* api, wmfDrawArc_t* a);
    static void drawChord(wmfAPI* api, wmfDrawArc_t* a);
    static void drawArc(wmfAPI* api, wmfDrawArc_t* a);
    static void drawEllipse(wmfAPI* api, wmfDrawArc_t* a);
    static void drawLine(wmfAPI* api, wmfDrawLine_t* l);
    static void polyLine(wmfAPI* api, wmfPolyLine_t* p);
    static void drawPolygon(wmfAPI* api, wmfPolyLine_t* p);
    static void drawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* p);
    static void drawRectangle(wmfAPI* api, wmfDrawRectangle_t* r);
    static void ropDraw(wmfAPI* api, wmfROP_Draw_t* r);
    static void bmpDraw(wmfAPI* api, wmfBMP_Draw_t* b);
    static void bmpRead(wmfAPI* api, wmfBMP_Read_t* b);
    static void readBitmap(wmfAPI* api, wmfBMP_Read_t* b);
    static void bmpFree(wmfAPI* api, wmfBMP* b);
    static void drawText(wmfAPI* api, wmfDrawText_t* t);
    static void udataInit(wmfAPI*, wmfUserData_t*) {}
    static void udataCopy(wmfAPI*, wmfUserData_t*) {}
    static void udataSet(wmfAPI*, wmfUserData_t*) {}
    static void udataFree(wmfAPI*, wmfUserData_t*) {}
    static void regionFrame(wmfAPI* api, wmfPolyRectangle_t* r);
    static void regionPaint(wmfAPI* api, wmfPolyRectangle_t* r);
    static void regionClip(wmfAPI* api, wmfPolyRectangle_t* r);

    // Mapping from device coordinates to image pixels, bounded so that
    // absurd coordinates cannot reach the rasteriser.
    QPointF map(const wmfD_Coord& c) const;
    QRectF mapRect(const wmfD_Coord& tl, const wmfD_Coord& br) const;
    double mapWidth(double w) const;
    double mapHeight(double h) const;

    // Sets up the painter from the device context; false when nothing is to
    // be drawn (pen and brush both empty, or a no-op raster operation).
    bool applyStyle(wmfDC* dc, bool stroke, bool fill);
    void restoreStyle();
    // Fills without antialiasing, so that shapes laid edge to edge meet
    // without a seam, then strokes the outline antialiased.
    void paintShape(const QPainterPath& path);
    void strokeOnly(const QPainterPath& path);
    // A rectangle in image pixels filled by a pattern raster operation
    // (PATCOPY, PATINVERT, BLACKNESS, WHITENESS, DSTINVERT).
    void ropFill(const QRectF& rect, unsigned long rop, wmfDC* dc);
    QBrush hatchBrush(const QColor& color, unsigned hatch, const wmfDC* dc) const;
    void floodFill(wmfFlood_t* f, bool surface);
    enum class ArcShape { Open, Chord, Pie };
    void paintArc(const wmfDrawArc_t* a, ArcShape shape);

    struct TextStyle {
        QFont font;
        double scale = 1;               // painter scale from the font's whole pixel size to the height asked
        double ascent = 0, descent = 0; // in image pixels
    };
    TextStyle textStyle(const wmfDC* dc, double heightPx) const;
    QString faceOf(const wmfFont* font) const;
    // One call's string; oneGlyph when it is a single glyph of a string
    // drawn glyph by glyph.
    void paintText(const wmfDrawText_t* t, bool oneGlyph);
    QImage bitmapImage(const wmfBMP& bmp, int x, int y, int w, int h) const;
    // Counts a primitive about to be painted; false when nothing is to be
    // painted. Paints a held mask first unless keepMask.
    bool admit(wmfAPI* api, const wmfDC* dc, bool keepMask = false);
    void flushMask();
    void resolveMapping(const wmfDC* dc);

    wmfAPI* api_ = nullptr;
    QImage* image_ = nullptr;
    QPainter painter_;
    wmfD_Rect bbox_{};
    bool windowMapped_ = false;
    bool mappingResolved_ = false;
    double sx_ = 1, sy_ = 1;
    double maxPen_ = 1;
    double deviceScale_ = 1;
    // A bitmap ORed in, held until the next primitive shows whether it is
    // the mask of a picture ANDed over it.
    QImage pendingMask_;
    QRectF pendingMaskTarget_;
    bool rasterOp_ = false;
    std::vector<QRectF> clipRects_; // the clip set last, in image pixels; none when empty // the style set combines
                                    // with the canvas bit by bit

    std::vector<FontFields> fontFields_;
    std::size_t fontsMade_ = 0;
    std::unordered_map<const wmfFont*, FontFields> fontOf_;
    // Font metrics at kMeasureSize pixels by face, weight and slant.
    static constexpr double kMeasureSize = 100;
    std::unordered_map<QString, QFontMetricsF> measures_;
    wmfFontData fontData_{};
    // The player can leave a deleted object selected and make another kind
    // of object in its slot (they share the memory): a font's face and a
    // brush's bitmap are taken from what was made, never from pointers read
    // through such an object.
    std::unordered_map<const wmfFont*, QString> faces_;
    std::unordered_set<const void*> bitmaps_;

    // Text with update-current-position: the player leaves the position
    // where the string began, so the layer carries it on from there.
    QPointF cpFromPlayer_{-1e9, -1e9};
    QPointF cpOurs_;
    // Offset of the string being drawn glyph by glyph (a spacing array) from
    // where the player placed it, for its later glyphs.
    QPointF runShift_;
    // The first byte of a two-byte character, held with its call until the
    // second byte comes.
    bool leadHeld_ = false;
    unsigned char leadByte_ = 0;
    wmfDrawText_t leadCall_{};
    int primitives_ = 0;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

} // namespace mf::wmf
