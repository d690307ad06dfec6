#pragma once

namespace mf {

// How much of the processor a background thread may take from the window.
enum class BackgroundWork {
    // Bulk work a person does not wait on file by file (thumbnail decodes,
    // cache writes): the least share there is, so a busy machine slows it and
    // never the window.
    Bulk,
    // Work a person is about to wait on (the viewer's next picture), and the
    // confined decode workers with the threads that feed them (a worker idles
    // while the thread that reads its reply waits to run): below the window,
    // yet enough of a busy machine to be ready in time.
    Ahead,
};

// Lowers the calling thread (only it, not its process). Cheap after the
// first call on a thread; a thread keeps the first level it was given.
void lowerThisThreadPriority(BackgroundWork work = BackgroundWork::Bulk);

} // namespace mf
