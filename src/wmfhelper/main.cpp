// The metafile render helper. The decoder starts it (inside bubblewrap, or
// confined by Landlock alone where bubblewrap cannot run), sends it metafiles
// over a socket and reads back pixels.
// Whatever a hostile file does to the player here (crash, spin, allocate)
// ends at this process's limits and never reaches the program.

#include "WmfRenderer.h"
#include "helpers/confined/HelperConfinement.h"
#include "helpers/confined/HelperStartup.h"
#include "helpers/wire/MetafileProtocol.h"
#include "helpers/wire/SocketIo.h"

#include <QImage>

#include <unistd.h>

using namespace mf::wmf;
using mf::helpers::HelperConfinement;
using mf::helpers::HelperStartup;

int main(int argc, char** argv)
{
    // Confined before it reads a byte from the program; outside bubblewrap
    // Landlock is required, and unconfined it does no work.
    HelperStartup startup(argc, argv,
                          {.program = "marrowfen-wmf-helper",
                           .profile = mf::helpers::FilterProfile::Metafile,
                           .otherwise = HelperStartup::Confinement::Landlock,
                           .defaults = mf::helpers::HelperOptions(),
                           .limitMemory = true});
    if (const int status = startup.start(); status >= 0)
        return status;
    const mf::helpers::HelperOptions& opt = startup.options();
    using mf::helpers::readAll;
    using mf::helpers::writeAll;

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
        reply.flags = r.empty ? kReplyEmptyPicture : 0;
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
