// The raster decoders from bytes, in this process (the program runs them in
// its decode workers, which a fuzzer cannot see into), after the damage checks
// the program runs first.
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/local/LocalDecode.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const mf::PictureFormat format = mf::detectFormat(bytes);
    const mf::PictureCheck check = mf::checkPicture(format, bytes, 64LL * 1024 * 1024);
    // A small requested size keeps each run quick; odd sizes exercise scaling.
    const QSize requested = (data[0] & 0x80) ? QSize(17, 9) : QSize(64, 64);
    mf::DecodeResult r = mf::Failure{mf::kDamagedPicture, {}};
    // As the program does: only a picture its checks found sound is decoded.
    if (check.verdict != mf::PictureCheck::Verdict::Sound) {
    } else if (mf::formats::isWholeFileFormat(format)) {
        r = mf::formats::decodeWholeFile(format, bytes, requested, 64LL * 1024 * 1024);
    } else if (format != mf::PictureFormat::Unknown) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        r = mf::local::decodeRaster(buffer, format, check.imageIndex, check.size, requested);
    }
    if (!mf::isError(r))
        (void)mf::pictureOf(r).naturalSize();
    return 0;
}
