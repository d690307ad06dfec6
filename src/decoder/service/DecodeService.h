#pragma once

// Decodes pictures in confined worker processes (marrowfen-decode-worker):
// the picture goes to a worker as a read-only descriptor, the pixels come
// back in a sealed memory file, read into this process's memory in one call
// (a very large picture's is mapped instead). The workers are
// WmfHelperPools of their own (persistent, at most one per core, started
// lazily, restarted when they die, killed when a picture overruns its time):
// one for the older formats, whose workers load no more than Qt's format
// plugins, one for the formats decoded whole, one for animations.
// A worker is trusted no more than the file: every reply is checked before
// its pixels are used, and a worker that crashes or hangs costs only that
// one picture. Thread-safe.

#include "decoder/DamageCheck.h"
#include "decoder/Decoder.h"
#include "decoder/service/FrameBatch.h"
#include "decoder/wmf/WmfHelperPool.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace mf {

class DecodeService {
public:
    explicit DecodeService(wmf::WmfHelperPool::Config config);

    // The service the decoder uses; its worker is found next to the program,
    // in the build tree, or through MF_DECODE_WORKER. MF_DECODE_SANDBOX (or
    // MF_WMF_SANDBOX) =landlock or =none narrows the choice of sandbox.
    static DecodeService& shared();
    static QString defaultWorkerPath();
    static wmf::WmfHelperPool::Config defaultConfig();

    // Decodes the picture that fd reads (a regular file or a memory file,
    // from its start, size bytes), whose structural checks have passed:
    // imageIndex and stored come from them. fitInBox: requested is the box
    // a BMP, GIF, JPEG, ICO, PNG, WebP or SVG picture is fitted in, by the
    // size and orientation its worker reads.
    DecodeResult decode(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                        const QSize& requested, bool fitInBox = false);
    // The same for bytes in memory, passed in a sealed memory file.
    DecodeResult decodeBytes(const QByteArray& bytes, PictureFormat format, int imageIndex, const QSize& stored,
                             const QSize& requested, bool fitInBox = false);

    // An animation's frames from firstFrame (its first request: 0), at most
    // maxFrames of them and, past the first, maxBytes of pixels, fitted to
    // the box (empty: at the canvas size). The picture's checks have passed.
    // A file that does not animate is a kInvalidPicture failure. Animations
    // go to a worker of their own, which goes on decoding an animation from
    // where its last batch ended.
    FrameBatch decodeFrames(int fd, qint64 size, PictureFormat format, const QSize& box, int firstFrame, int maxFrames,
                            qint64 maxBytes);

    // The workers of BMP, GIF, JPEG, ICO, PNG and WebP stills; of AVIF, HEIC,
    // JPEG XL, TIFF and SVG stills; of animations.
    wmf::WmfHelperPool& pool() { return pool_; }
    wmf::WmfHelperPool& wholePool() { return wholePool_; }
    wmf::WmfHelperPool& framesPool() { return framesPool_; }

    // For benchmarks alone: decode in the calling process instead, as the
    // program did before the service, to compare the two in one run. The
    // program never turns it on.
    static void setInProcessForBenchmarks(bool inProcess);

private:
    wmf::WmfHelperPool pool_;
    wmf::WmfHelperPool wholePool_;
    wmf::WmfHelperPool framesPool_;
};

} // namespace mf
