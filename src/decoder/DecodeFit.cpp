#include "decoder/Decoder.h"

#include "core/NativeFs.h"
#include "decoder/OpenedDecode.h"

#include <QFile>

namespace mf {

DecodeResult DecodeFit(const QString& path, const QSize& box)
{
    if (box.isEmpty())
        return Decode(path);
    // The file is opened once: the picture checked is the picture decoded,
    // and its worker fits it by the size and orientation it reads there (a
    // metafile decodes as it is and renders at any size).
    QFile file;
    if (!native::openForRead(path, file))
        return Decode(path); // which reports why
    return DecodeOpened(file, QSize(), box);
}

} // namespace mf
