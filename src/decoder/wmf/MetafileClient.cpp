/*
 * Sends a metafile's bytes and a wanted size to a pooled helper process and turns its checked
 * reply into a HelperResult. render() supplies the conversation as a callback; the pool's
 * exchange() supplies the socket and the deadline to run it with. The callback writes its outcome
 * straight into the result, and its return value tells the pool whether the conversation ran to
 * its proper end.
 */
#include "decoder/wmf/MetafileClient.h"

#include "helpers/wire/MetafileProtocol.h"
#include "helpers/wire/SocketIo.h"

#include <algorithm>
#include <utility>

namespace mf::wmf {

using helpers::Clock;

MetafileClient::MetafileClient(helpers::WorkerPool::Config config, std::shared_ptr<helpers::SandboxChoice> choice)
    : pool_(std::move(config), std::move(choice))
{
}

helpers::WorkerPool::Config MetafileClient::defaultConfig()
{
    helpers::WorkerPool::Config c;
    c.helperPath = helpers::WorkerPool::findProgram("MF_WMF_HELPER", QStringLiteral("marrowfen-wmf-helper"),
                                                    QStringLiteral(MF_BUILD_WMF_HELPER));
    c.maxHelpers = 3;
    c.memoryMiB = 512;
    c.cpuSeconds = 3;
    // The limits rise in steps: a 2.5 s budget, 3 s of CPU time, 4 s on the wall clock.
    c.budgetMs = 2500;
    c.wallLimit = std::chrono::milliseconds(4000);
    c.name = QStringLiteral("metafile helper");
    c.doing = QStringLiteral("metafiles are drawn");
    c.notDoing = QStringLiteral("metafiles are not drawn");
    c.profile = helpers::FilterProfile::Metafile;
    c.serveUnsandboxed = false;
    return c;
}

HelperResult MetafileClient::render(const QByteArray& bytes, QSize requestedSize)
{
    HelperResult result;
    // Refused before the pool is asked, so an oversized file occupies no helper.
    if (bytes.size() > qsizetype(kMaxRequestBytes)) {
        result.outcome = HelperResult::Outcome::Damaged;
        result.detail = QStringLiteral("metafile too large");
        return result;
    }
    // False means the conversation broke off: part of a request or reply may still be in the
    // socket, and the next request would be answered with those leftovers. A refused metafile
    // returns true, because its reply was read whole.
    const auto talk = [&](int socket, Clock::time_point deadline) {
        const auto fail = [&](const QString& why) {
            result.outcome = HelperResult::Outcome::HelperFailed;
            result.detail = why;
            return false;
        };
        RequestHeader req;
        // A default QSize() is -1 x -1 and goes out as 0 x 0; a side over kMaxRenderSide is cut to
        // it.
        req.width = std::clamp(requestedSize.width(), 0, kMaxRenderSide);
        req.height = std::clamp(requestedSize.height(), 0, kMaxRenderSide);
        req.byteCount = std::uint32_t(bytes.size());
        if (!helpers::sendUntil(socket, &req, sizeof req, deadline) ||
            !helpers::sendUntil(socket, bytes.constData(), std::size_t(bytes.size()), deadline))
            return fail(QStringLiteral("the metafile helper stopped reading"));

        ReplyHeader reply{};
        if (!helpers::receiveUntil(socket, &reply, sizeof reply, deadline))
            return fail(Clock::now() >= deadline ? QStringLiteral("the metafile helper ran out of time")
                                                 : QStringLiteral("the metafile helper died"));
        // The helper is no more trusted than the file it read.
        const bool sane = reply.magic == kReplyMagic && reply.width >= 0 && reply.height >= 0 &&
                          reply.width <= kMaxRenderSide && reply.height <= kMaxRenderSide &&
                          std::int64_t(reply.width) * reply.height <= kMaxRenderPixels && reply.naturalWidth >= 0 &&
                          reply.naturalHeight >= 0 && reply.naturalWidth <= 65536 && reply.naturalHeight <= 65536 &&
                          (reply.status != kReplyOk || (reply.width > 0 && reply.height > 0));
        // Sizes are judged before the image is allocated from them, the area in 64 bits so that
        // the product cannot wrap. Only a kReplyOk must have a picture of at least 1 x 1; a
        // refusal may carry zeros.
        if (!sane)
            return fail(QStringLiteral("the metafile helper sent a malformed reply"));

        if (reply.status == kReplyOk) {
            QImage image(reply.width, reply.height, QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                return fail(QStringLiteral("no memory for the rendered metafile"));
            // Pixels follow the header as bare rows of 4 bytes a pixel: a row 100 wide is 400
            // bytes.
            for (int y = 0; y < reply.height; ++y) {
                if (!helpers::receiveUntil(socket, image.scanLine(y), std::size_t(reply.width) * 4, deadline))
                    return fail(QStringLiteral("the metafile helper died while sending pixels"));
            }
            result.outcome = HelperResult::Outcome::Rendered;
            result.image = image;
            result.naturalSize = QSize(reply.naturalWidth, reply.naturalHeight);
            result.empty = (reply.flags & kReplyEmptyPicture) != 0;
        } else if (reply.status == kReplyNotMetafile) {
            result.outcome = HelperResult::Outcome::NotMetafile;
        } else {
            result.outcome = HelperResult::Outcome::Damaged;
            result.detail = QStringLiteral("metafile refused (status %1, player error %2)")
                                .arg(reply.status)
                                .arg(reply.playerError);
        }
        return true;
    };
    QString error;
    bool noSandbox = false;
    // When exchange() returns false, its own reason replaces whatever the result holds; otherwise
    // what talk stored stands, failures included.
    if (!pool_.exchange(talk, &error, &noSandbox)) {
        result.outcome = noSandbox ? HelperResult::Outcome::NoSandbox : HelperResult::Outcome::HelperFailed;
        result.detail = noSandbox ? QStringLiteral("no sandbox is available") : error;
    }
    return result;
}

} // namespace mf::wmf
