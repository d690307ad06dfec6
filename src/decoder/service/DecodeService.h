#pragma once

// Decodes pictures in confined worker processes (marrowfen-decode-worker):
// the picture goes to a worker as a read-only descriptor, the pixels come
// back in a sealed memory file, read into this process's memory in one call
// (a very large picture's is mapped instead). The workers are
// a WmfHelperPool of their own (persistent, at most one per core, started
// lazily, restarted when they die, killed when a picture overruns its time).
// A worker is trusted no more than the file: every reply is checked before
// its pixels are used, and a worker that crashes or hangs costs only that
// one picture. Thread-safe.

#include "decoder/DamageCheck.h"
#include "decoder/Decoder.h"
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
    // imageIndex and stored come from them.
    DecodeResult decode(int fd, qint64 size, PictureFormat format, int imageIndex, const QSize& stored,
                        const QSize& requested);
    // The same for bytes in memory, passed in a sealed memory file.
    DecodeResult decodeBytes(const QByteArray& bytes, PictureFormat format, int imageIndex, const QSize& stored,
                             const QSize& requested);

    wmf::WmfHelperPool& pool() { return pool_; }

    // For benchmarks alone: decode in the calling process instead, as the
    // program did before the service, to compare the two in one run. The
    // program never turns it on.
    static void setInProcessForBenchmarks(bool inProcess);

private:
    wmf::WmfHelperPool pool_;
};

} // namespace mf
