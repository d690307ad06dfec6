/*
 * Recognises no data as a metafile and answers each decode request with kInvalidPicture.
 */
#include "MetafileBackend.h"

namespace mf {

bool looksLikeMetafile(const QByteArray& head)
{
    return false;
}

DecodeResult decodeMetafile(const QByteArray&, const QString&, const QSize&)
{
    return DecodeError{kInvalidPicture, QStringLiteral("Invalid picture")};
}

}  // namespace mf
