#pragma once

// Renders metafiles in the metafile render helper (marrowfen-wmf-helper),
// through a WorkerPool of its own: a request is the file's bytes and the size
// wanted, the reply its pixels. The helper is trusted no more than the file:
// every reply is checked before its pixels are used. Metafiles are never
// drawn unsandboxed. Thread-safe.

#include "helpers/pool/WorkerPool.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace mf::wmf {

struct HelperResult {
    enum class Outcome { Rendered, NotMetafile, Damaged, HelperFailed, NoSandbox };
    Outcome outcome = Outcome::HelperFailed;
    QSize naturalSize;
    QImage image;
    bool empty = false; // rendered, and the file draws nothing
    QString detail;     // why it failed, for diagnostics
};

class MetafileClient {
public:
    MetafileClient(helpers::WorkerPool::Config config, std::shared_ptr<helpers::SandboxChoice> choice);

    // The helper found next to the program (or through MF_WMF_HELPER), a few
    // warm, with the metafile helper's limits.
    static helpers::WorkerPool::Config defaultConfig();

    HelperResult render(const QByteArray& bytes, QSize requestedSize);

    helpers::WorkerPool& pool() { return pool_; }

private:
    helpers::WorkerPool pool_;
};

} // namespace mf::wmf
