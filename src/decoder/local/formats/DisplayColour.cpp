#include "decoder/local/formats/DisplayColour.h"

#include <QColorSpace>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace mf {

namespace {

// H.273 colour primaries as Qt knows them; sRGB for BT.709 and for the
// unspecified or unknown codes.
QColorSpace colourSpaceOf(int primaries, int transfer)
{
    QColorSpace::TransferFunction tf = QColorSpace::TransferFunction::SRgb;
    float gamma = 0.0f;
    switch (transfer) {
    case 8:
        tf = QColorSpace::TransferFunction::Linear;
        break;
    case 4:
        tf = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case 5:
        tf = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default:
        break; // sRGB, BT.709/601/2020 SDR curves: shown as sRGB
    }
    switch (primaries) {
    case 9: // BT.2020
        return QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046),
                           tf, gamma);
    case 11: // DCI-P3 (theatre white): shown as Display P3
    case 12: // Display P3
        return QColorSpace(QColorSpace::Primaries::DciP3D65, tf, gamma);
    default:
        if (tf == QColorSpace::TransferFunction::SRgb)
            return QColorSpace(QColorSpace::SRgb);
        return QColorSpace(QColorSpace::Primaries::SRgb, tf, gamma);
    }
}

constexpr float kReferenceWhiteNits = 203.0f;

// Linear light (reference white 1.0) of each 16-bit code value of the curve.
const std::vector<float>& hdrTable(int transfer)
{
    static std::once_flag once;
    static std::vector<float> pq, hlg;
    std::call_once(once, [] {
        pq.resize(65536);
        hlg.resize(65536);
        for (int i = 0; i < 65536; ++i) {
            const double v = i / 65535.0;
            // SMPTE ST 2084: 1.0 is 10000 cd/m2.
            const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
            const double e = std::pow(v, 1.0 / m2);
            const double l = std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
            pq[i] = float(l * 10000.0 / kReferenceWhiteNits);
            // ARIB STD-B67 inverse of the camera curve (scene light 0..1); the
            // display's system gamma is applied per pixel.
            const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
            const double s = v <= 0.5 ? v * v / 3.0 : (std::exp((v - c) / a) + b) / 12.0;
            hlg[i] = float(s);
        }
    });
    return transfer == ColourDescription::kTransferPq ? pq : hlg;
}

uchar srgbEncode(float linear)
{
    static std::once_flag once;
    static uchar table[4097];
    std::call_once(once, [] {
        for (int i = 0; i <= 4096; ++i) {
            const double l = i / 4096.0;
            const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            table[i] = uchar(std::clamp(std::lround(v * 255.0), 0L, 255L));
        }
    });
    return table[int(std::clamp(linear, 0.0f, 1.0f) * 4096.0f + 0.5f)];
}

QImage toneMap(const QImage& source, int primaries, int transfer)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA64);
    const std::vector<float>& curve = hdrTable(transfer);
    // To BT.709 / sRGB primaries, in linear light.
    static constexpr float kFrom2020[9] = {1.6605f,  -0.5876f, -0.0728f, -0.1246f, 1.1329f,
                                           -0.0083f, -0.0182f, -0.1006f, 1.1187f};
    static constexpr float kFromP3[9] = {1.2249f, -0.2247f, 0.0f, -0.0420f, 1.0419f, 0.0f, -0.0197f, -0.0786f, 1.0979f};
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float* m = primaries == 9 ? kFrom2020 : (primaries == 11 || primaries == 12) ? kFromP3 : kIdentity;
    const bool alpha = image.hasAlphaChannel();
    QImage out(image.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y) {
        const quint16* in = reinterpret_cast<const quint16*>(image.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x, in += 4) {
            float r = curve[in[0]], g = curve[in[1]], b = curve[in[2]];
            if (transfer == ColourDescription::kTransferHlg) {
                // The reference display (1000 cd/m2, system gamma 1.2).
                const float luma = 0.2627f * r + 0.6780f * g + 0.0593f * b;
                const float gain = std::pow(std::max(luma, 1e-6f), 0.2f) * (1000.0f / kReferenceWhiteNits);
                r *= gain, g *= gain, b *= gain;
            }
            float lr = m[0] * r + m[1] * g + m[2] * b;
            float lg = m[3] * r + m[4] * g + m[5] * b;
            float lb = m[6] * r + m[7] * g + m[8] * b;
            lr = std::max(lr, 0.0f), lg = std::max(lg, 0.0f), lb = std::max(lb, 0.0f);
            // Brighter than reference white: clipped to white with its hue kept.
            const float peak = std::max({lr, lg, lb});
            if (peak > 1.0f)
                lr /= peak, lg /= peak, lb /= peak;
            o[x] = qRgba(srgbEncode(lr), srgbEncode(lg), srgbEncode(lb), alpha ? in[3] >> 8 : 255);
        }
    }
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return out;
}

// 16-bit pictures are shown at 8 bits a channel, as every other picture is.
QImage toEightBit(QImage image)
{
    if (image.depth() <= 32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

QImage toDisplaySrgb(QImage image)
{
    const QColorSpace cs = image.colorSpace();
    if (cs.isValid() && cs != QColorSpace(QColorSpace::SRgb)) {
        // Qt converts only true-colour pictures; palettes and grey go through 32 bits.
        if (image.depth() < 32)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    return toEightBit(std::move(image));
}

QImage toDisplaySrgb(QImage image, const ColourDescription& colour)
{
    if (image.isNull())
        return image;
    if (!colour.icc.isEmpty()) {
        const QColorSpace cs = QColorSpace::fromIccProfile(colour.icc);
        if (cs.isValid()) {
            image.setColorSpace(cs);
            return toDisplaySrgb(std::move(image));
        }
    }
    if (colour.primaries == 2 && colour.transfer == 2)
        return toDisplaySrgb(std::move(image)); // nothing said: as the reader tagged it
    if (colour.isHdr())
        return toneMap(image, colour.primaries, colour.transfer);
    image.setColorSpace(colourSpaceOf(colour.primaries, colour.transfer));
    return toDisplaySrgb(std::move(image));
}

} // namespace mf
