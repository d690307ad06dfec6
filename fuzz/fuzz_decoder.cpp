// The raster decoder from bytes, with each format forced by the name's extension
// (the first byte picks it), plus the damage checks on their own.
#include "decoder/DamageCheck.h"
#include "decoder/Decoder.h"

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
    mf::checkPicture(mf::detectFormat(bytes), bytes, 64LL * 1024 * 1024);
    // A small requested size keeps each run quick; odd sizes exercise scaling.
    const QSize requested = (data[0] & 0x80) ? QSize(17, 9) : QSize(64, 64);
    const mf::DecodeResult r = mf::DecodeBytes(bytes, requested);
    if (!mf::isError(r))
        (void)mf::pictureOf(r).naturalSize();
    return 0;
}
