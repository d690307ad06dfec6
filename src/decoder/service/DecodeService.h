#pragma once

// Decodes pictures in confined worker processes (marrowfen-decode-worker):
// the picture goes to a worker as a read-only descriptor, the pixels come
// back in a sealed memory file, read into this process's memory in one call
// (a very large picture's is mapped instead). The workers are in
// WorkerPools of their own (persistent, at most one per core, started
// lazily, restarted when they die, killed when a picture overruns its time),
// which share one choice of sandbox: one for the older formats, whose workers
// load no more than Qt's format plugins, one for the formats decoded whole,
// one for animations.
// A worker is trusted no more than the file: every reply is checked before
// its pixels are used, and a worker that crashes or hangs costs only that
// one picture. Thread-safe.

#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/service/FrameBatch.h"
#include "helpers/pool/WorkerPool.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <thread>

namespace mf {

class DecodeService {
public:
    // The three pools are made of one config (the raster pool's workers
    // start with --decoders=raster, the frames pool has one worker) and
    // consult the one choice.
    DecodeService(helpers::WorkerPool::Config config, std::shared_ptr<helpers::SandboxChoice> choice);
    // Waits for a warm-up still starting workers; the pools then end theirs.
    ~DecodeService();
    DecodeService(const DecodeService&) = delete;
    DecodeService& operator=(const DecodeService&) = delete;

    // Starts the workers of the common formats (one per core) on a thread
    // of its own and returns at once, so that the first thumbnail build
    // finds them started and runs as fast as the later ones. Once a run.
    void warmUp();

    // The worker found next to the program, in the build tree, or through
    // MF_DECODE_WORKER, one per core, with the decode worker's limits.
    static QString defaultWorkerPath();
    static helpers::WorkerPool::Config defaultConfig();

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
    helpers::WorkerPool& pool() { return pool_; }
    helpers::WorkerPool& wholePool() { return wholePool_; }
    helpers::WorkerPool& framesPool() { return framesPool_; }

    // For benchmarks alone: decode in the calling process instead, as the
    // program did before the service, to compare the two in one run. The
    // program never turns it on.
    static void setInProcessForBenchmarks(bool inProcess);

private:
    helpers::WorkerPool pool_;
    std::thread warming_;
    helpers::WorkerPool wholePool_;
    helpers::WorkerPool framesPool_;
};

} // namespace mf
