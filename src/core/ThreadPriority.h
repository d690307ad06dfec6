#pragma once

namespace mf {

// How much of the processor a background thread may take from the window.
enum class BackgroundWork {
    // Bulk work a person does not wait on file by file (thumbnail decodes,
    // cache writes): the least share there is, so a busy machine slows it and
    // never the window.
    Bulk,
    // Work a person is about to wait on (the viewer's next picture, the
    // thumbnails asked for), and the confined decode workers with the threads
    // that feed them (a worker idles while the thread that reads its reply
    // waits to run): one step below the window (nice 1, batch scheduling, so
    // a worker waking never preempts it), and so nearly a normal program's
    // share of a machine other work keeps busy.
    Ahead,
};

// Lowers the calling thread (only it, not its process). Cheap after the
// first call on a thread; a thread keeps the first level it was given.
void lowerThisThreadPriority(BackgroundWork work = BackgroundWork::Bulk);

} // namespace mf
