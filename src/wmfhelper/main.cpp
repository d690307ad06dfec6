// The metafile render helper. The decoder starts it (inside bubblewrap, or
// confined by Landlock alone where bubblewrap cannot run), sends it metafiles
// over a socket and reads back pixels.
// Whatever a hostile file does to the player here (crash, spin, allocate)
// ends at this process's limits and never reaches the program.

#include "WmfRenderer.h"
#include "wmfcommon/ConfinementProbe.h"
#include "wmfcommon/HelperConfinement.h"
#include "wmfcommon/HelperOptions.h"
#include "wmfcommon/WmfProtocol.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

using namespace mf::wmf;

int main(int argc, char** argv)
{
    const HelperOptions opt = HelperOptions::parse(argc, argv);
    const std::string startedWith = environmentNames();
    // Before anything reads a byte from the program: no descriptor but its
    // socket, its own session, no privileges, Landlock, the start-up filter.
    // Unconfined it does no work.
    const HelperConfinement::Result confined = HelperConfinement::enter(opt.fd, opt.confinement != "bubblewrap");
    if (!confined.ok) {
        std::fprintf(stderr, "marrowfen-wmf-helper: %s\n", confined.error.c_str());
        return kHelperUnconfined;
    }
    const std::string report =
        opt.confinementReport ? ConfinementProbe::describe(confined.landlockAbi, startedWith) + "\n" : std::string();
    HelperConfinement::limitMemory(opt.memoryMiB);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // Qt spreads work on large images over its thread pool: a thread for each
    // core, each reserving a stack, would take a quarter of the address space.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setStackSize(1024 * 1024);

    // From here on: no programs, no sockets, no new or changed files, no
    // new executable memory.
    if (!HelperConfinement::lockDown())
        return kHelperUnconfined;

    if (const int status = ConfinementProbe::greet(opt, confined.landlockAbi, report); status >= 0)
        return status;

    while (true) {
        RequestHeader req;
        if (!readAll(opt.fd, &req, sizeof req))
            return 0; // the program closed its end
        if (req.magic != kRequestMagic || req.byteCount > kMaxRequestBytes || req.width < 0 || req.height < 0 ||
            req.width > kMaxRenderSide || req.height > kMaxRenderSide)
            return 2;
        QByteArray bytes(qsizetype(req.byteCount), Qt::Uninitialized);
        if (!readAll(opt.fd, bytes.data(), std::size_t(bytes.size())))
            return 0;

        HelperConfinement::limitCpuForNextPicture(opt.cpuSeconds);
        alarm(unsigned(opt.cpuSeconds + 1));
        const RenderResult r =
            WmfRenderer::render(bytes, QSize(req.width, req.height), std::chrono::milliseconds(opt.budgetMs));
        alarm(0);

        ReplyHeader reply;
        reply.status = r.status;
        reply.playerError = r.playerError;
        reply.naturalWidth = r.naturalSize.width();
        reply.naturalHeight = r.naturalSize.height();
        QImage image = r.image;
        if (r.status == kReplyOk && !image.isNull()) {
            if (image.format() != QImage::Format_ARGB32_Premultiplied)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            reply.width = image.width();
            reply.height = image.height();
        }
        if (!writeAll(opt.fd, &reply, sizeof reply))
            return 0;
        for (int y = 0; y < reply.height; ++y) {
            if (!writeAll(opt.fd, image.constScanLine(y), std::size_t(reply.width) * 4))
                return 0;
        }
    }
}
