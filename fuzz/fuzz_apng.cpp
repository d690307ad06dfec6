// The animated PNG walk, each frame's own PNG stream built from it, and the
// frames composed as the player decodes them.
#include "decoder/local/animation/ApngParse.h"
#include "decoder/local/animation/FrameSource.h"

#include <QGuiApplication>

#include <cstdlib>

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qint64 kBudget = 1024 * 1024;
    const mf::ApngStructure s = mf::parseApng(bytes, kBudget);
    for (const mf::ApngFrame& f : s.frames) {
        // Every frame lies inside the canvas and its data inside the file.
        if (!QRect(QPoint(0, 0), s.canvas).contains(f.region))
            std::abort();
        for (const auto& [offset, length] : f.data)
            if (offset < 0 || length < 0 || offset + length > bytes.size())
                std::abort();
    }
    if (std::unique_ptr<mf::FrameSource> source = mf::FrameSource::open(bytes, QSize(32, 32), kBudget)) {
        QImage frame;
        int delay = 0;
        for (int i = 0; i < 8 && source->next(frame, delay); ++i)
            if (frame.width() > 32 || frame.height() > 32)
                std::abort();
    }
    return 0;
}
