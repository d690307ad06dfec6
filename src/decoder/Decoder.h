#pragma once

// The decoder the program calls. Its result types are in
// decoder/local/DecodeResult.h, which the decode worker's code (decoder/local,
// the decoderlocal target) shares; this header is the program's alone, and
// the worker's code, built with MF_DECODE_WORKER_SIDE, cannot include it.

#ifdef MF_DECODE_WORKER_SIDE
#error "decoder/Decoder.h is the program's side: the decode worker includes decoder/local/DecodeResult.h"
#endif

#include "decoder/local/DecodeResult.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

class QFile;
class QIODevice;

namespace mf {

class DecodeService;
namespace wmf {
class MetafileClient;
}

// The program's decoder: every picture is checked here, in the program,
// before any decoder sees a byte of it, then decoded in a confined decode
// worker (DecodeService), a metafile drawn by the metafile helper
// (wmf::MetafileClient). The program builds one and hands it to what shows
// pictures; copies share its workers. Safe to call from any thread.
class Decoder {
public:
    // The program's: its decode workers and metafile helper are found beside
    // it (or through MF_DECODE_WORKER and MF_WMF_HELPER), and where they run
    // is chosen once for all of them. MF_WMF_SANDBOX=landlock or =none
    // narrows that choice, for tests; MF_DECODE_SANDBOX narrows the decode
    // workers' alone, which then choose apart from the metafile helper.
    Decoder();
    Decoder(std::shared_ptr<DecodeService> service, std::shared_ptr<wmf::MetafileClient> metafiles);

    // Decodes a BMP, GIF (first frame), JPEG (orientation applied), ICO
    // (largest image) or WMF file. With a requested size the picture is
    // decoded straight to that size where the format allows (JPEG scales
    // while it decodes), which is what thumbnails and previews want; the
    // natural size is still the file's own. AVIF, HEIF, JPEG XL and TIFF
    // decode whole, or from a thumbnail the file embeds that is large enough
    // (HEIF), and are then scaled. An SVG is drawn at the size asked for (its
    // natural size is its document's) and, like a metafile, draws itself
    // afresh at any other.
    DecodeResult decode(const QString& path, const QSize& requestedSize = QSize()) const;

    // Decodes for showing inside a box (pixels): a picture larger than the
    // box is decoded straight to the size that fits it with its proportions
    // kept, a smaller one at its natural size (the caller enlarges it when
    // drawing).
    DecodeResult decodeFit(const QString& path, const QSize& box) const;

    // The same from bytes in memory; the content alone says what they are.
    DecodeResult decodeBytes(const QByteArray& bytes, const QSize& requestedSize = QSize()) const;

    DecodeService& service() const { return *service_; }
    wmf::MetafileClient& metafiles() const { return *metafiles_; }

private:
    struct Source;
    // decode's work on a file already opened through native::openForRead,
    // read from its start: to requestedSize (empty: natural) and, where fitBox
    // is not empty, fitted inside it (a format decoded whole is fitted by its
    // worker).
    DecodeResult decodeOpened(QFile& file, const QSize& requestedSize, const QSize& fitBox) const;
    DecodeResult decodeDevice(QIODevice& device, const Source& source, qint64 size, const QSize& requestedSize,
                              const QSize& fitBox = QSize()) const;

    std::shared_ptr<DecodeService> service_;
    std::shared_ptr<wmf::MetafileClient> metafiles_;
};

} // namespace mf
