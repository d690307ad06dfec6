#include "decoder/MetafileBackend.h"

#include "decoder/wmf/MetafileClient.h"
#include "decoder/wmf/WmfVectorSource.h"
#include "wmfcommon/WmfPrecheck.h"

namespace mf {

namespace {

Failure damaged()
{
    return Failure{kDamagedPicture, QStringLiteral("Unexpected error: the metafile is damaged")};
}

Failure notMetafile()
{
    return Failure{kInvalidPicture, QStringLiteral("Invalid picture")};
}

// The player runs only inside a sandbox. Not a fault of the file, so not
// "damaged": callers show it the way they show a picture they cannot open,
// and nothing remembers it as a lasting failure of the file.
Failure noSandbox()
{
    return Failure{kNoSandbox,
                   QStringLiteral("This metafile cannot be drawn safely here: no sandbox is available (install "
                                  "bubblewrap).")};
}

} // namespace

bool looksLikeMetafile(const QByteArray& head)
{
    return wmf::looksLikeWmf(reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()));
}

DecodeResult decodeMetafile(const std::shared_ptr<wmf::MetafileClient>& client, const QByteArray& bytes,
                            const QSize& requestedSize)
{
    // Everything the header claims is checked here, before any byte reaches
    // the player; the player itself only ever runs in the helper.
    const wmf::PrecheckResult check =
        wmf::precheckWmf(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
    if (check.status == wmf::PrecheckStatus::NotMetafile)
        return notMetafile();
    if (check.status != wmf::PrecheckStatus::Ok)
        return damaged();

    const QSize request = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize();
    wmf::HelperResult r = client->render(bytes, request);
    switch (r.outcome) {
    case wmf::HelperResult::Outcome::Rendered:
        break;
    case wmf::HelperResult::Outcome::NotMetafile:
        return notMetafile();
    case wmf::HelperResult::Outcome::Damaged:
    case wmf::HelperResult::Outcome::HelperFailed:
        return damaged();
    case wmf::HelperResult::Outcome::NoSandbox:
        return noSandbox();
    }
    QSize natural = r.naturalSize;
    if (natural.isEmpty())
        natural = r.image.size();
    auto source = std::make_shared<wmf::WmfVectorSource>(client, bytes, natural);
    Picture picture(std::move(source), natural, r.image);
    if (r.empty)
        picture.setNote(QStringLiteral("Empty picture (the metafile draws nothing)"));
    return picture;
}

} // namespace mf
