// An animation's frames through the decode worker against the in-process
// frame source the player used before: 1920x1080 animated GIF and WebP made
// by ImageMagick, every frame decoded in order and read once (as painting
// reads it), in the batches the player asks for (one frame at a time as it
// plays over its budget, four at its start), at full size and fitted to a
// preview box; quiet, then with a spinning process on every core.
#include "BestOf.h"
#include "BusyMachine.h"
#include "common/ProcessTree.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/local/animation/FrameSource.h"
#include "decoder/service/DecodeService.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <unistd.h>

using namespace mf;

namespace {

constexpr int kFrames = 24;

// Moving shapes over a gradient: every frame differs over most of its area.
void writeFrame(const QString& path, int index)
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor::fromHsv(index * 15 % 360, 160, 200));
    g.setColorAt(1, QColor::fromHsv((index * 15 + 120) % 360, 160, 120));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 120; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), 200, 230));
        p.drawEllipse(QPoint((rng.bounded(1920) + index * 40) % 1920, rng.bounded(1080)), 60 + rng.bounded(120),
                      60 + rng.bounded(120));
    }
    p.end();
    img.save(path, "PNG");
}

// The processor time (user and system) this process and the worker's
// process tree have used, in milliseconds: under a busy machine's
// scheduling this, not the wall clock, says what the frames cost.
double cpuMs(DecodeService& service)
{
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    const auto ofProcess = [&](int pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0.0;
        const QByteArray line = stat.readAll();
        // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return f.size() > 12 ? (f[11].toDouble() + f[12].toDouble()) * tick : 0.0;
    };
    double ms = ofProcess(int(::getpid()));
    for (const int p : processTree(service.framesPool().pids()))
        ms += ofProcess(p);
    return ms;
}

// Reads one byte of every page, as painting the frame would.
int touch(const QImage& frame)
{
    int sum = 0;
    const uchar* bits = frame.constBits();
    for (qsizetype i = 0; i < frame.sizeInBytes(); i += 4096)
        sum += bits[i];
    return sum;
}

double inProcessMs(const QByteArray& bytes, const QSize& box)
{
    return bestMs(5, [&] {
        std::unique_ptr<FrameSource> source = FrameSource::open(bytes, box, kMaxDecodePixels);
        if (!source)
            return false;
        QImage frame;
        int delay = 0;
        for (int i = 0; i < kFrames; ++i) {
            if (!source->next(frame, delay))
                return false;
            touch(frame);
        }
        return true;
    });
}

double workerMs(DecodeService& service, QFile& file, PictureFormat format, const QSize& box, int batch)
{
    const QSize size = FrameSource::frameSize(QSize(1920, 1080), box);
    const qint64 frameBytes = qint64(size.width()) * size.height() * 4;
    return bestMs(5, [&] {
        for (int first = 0; first < kFrames; first += batch) {
            const FrameBatch b =
                service.decodeFrames(file.handle(), file.size(), format, box, first, batch, batch * frameBytes);
            if (!b.failure.ok() || int(b.frames.size()) != std::min(batch, kFrames - first)) {
                std::fprintf(stderr, "frames from %d: %s (%d frames)\n", first, qPrintable(b.failure.description),
                             int(b.frames.size()));
                return false;
            }
            for (const QImage& f : b.frames)
                touch(f);
        }
        return true;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        std::fprintf(stderr, "ImageMagick (convert) is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    QStringList frames;
    for (int i = 0; i < kFrames; ++i) {
        frames << dir.filePath(QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')));
        writeFrame(frames.last(), i);
    }
    struct Anim {
        const char* name;
        PictureFormat format;
        QStringList extra;
    };
    const Anim anims[] = {{"gif", PictureFormat::Gif, {}},
                          {"webp", PictureFormat::Webp, {"-quality", "80", "-define", "webp:method=2"}}};
    DecodeService service(DecodeService::defaultConfig(), std::make_shared<helpers::SandboxChoice>());
    const QSize preview(480, 270);
    // Arguments: "quiet" leaves out the busy runs; a format's name keeps only it.
    const QStringList only = app.arguments().mid(1);
    for (const bool busy : {false, true}) {
        if (busy && only.contains(QStringLiteral("quiet")))
            continue;
        std::unique_ptr<BusyMachine> spin;
        if (busy)
            spin = std::make_unique<BusyMachine>(QThread::idealThreadCount());
        for (const Anim& a : anims) {
            if (only.contains(QStringLiteral("gif")) + only.contains(QStringLiteral("webp")) == 1 &&
                !only.contains(QString::fromLatin1(a.name)))
                continue;
            const QString path = dir.filePath(QStringLiteral("anim.") + a.name);
            if (!QFile::exists(path)) {
                QStringList args{"-delay", "4"};
                args << frames << a.extra << "-loop"
                     << "0" << path;
                if (QProcess::execute(QStringLiteral("convert"), args) != 0) {
                    std::fprintf(stderr, "convert failed for %s\n", a.name);
                    return 1;
                }
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray bytes = file.readAll();
            for (const QSize& box : {QSize(), preview}) {
                // Processor time over the five runs of each.
                double c0 = cpuMs(service);
                const double local = inProcessMs(bytes, box);
                double c1 = cpuMs(service);
                const double one = workerMs(service, file, a.format, box, 1);
                double c2 = cpuMs(service);
                const double four = workerMs(service, file, a.format, box, 4);
                double c3 = cpuMs(service);
                const double runs = 5.0 * kFrames;
                std::printf("%s, %s%s, processor time a frame: in-process %.2f ms, worker batches of 1 %.2f ms, of 4 "
                            "%.2f ms\n",
                            busy ? "busy" : "quiet", a.name, box.isEmpty() ? "" : " fitted", (c1 - c0) / runs,
                            (c2 - c1) / runs, (c3 - c2) / runs);
                std::printf("%s, 1920x1080 %s, %d frames%s: in-process %.2f ms/frame (%.0f fps); worker, batches of 1 "
                            "%.2f ms/frame (%.0f fps, %.2fx), of 4 %.2f ms/frame (%.0f fps, %.2fx)\n",
                            busy ? "busy" : "quiet", a.name, kFrames,
                            box.isEmpty() ? "" : qPrintable(QStringLiteral(" fitted to 480x270")), local / kFrames,
                            kFrames * 1000 / local, one / kFrames, kFrames * 1000 / one, local / one, four / kFrames,
                            kFrames * 1000 / four, local / four);
            }
        }
    }
    return 0;
}
