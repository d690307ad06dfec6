#pragma once

namespace mf {

// Lowers the calling thread (only it, not its process) to the least share of
// the processor: background work such as decoding thumbnails ahead or writing
// the thumbnail cache then runs on what the window leaves over, so a busy
// machine slows that work and never the window. Cheap after the first call on
// a thread.
void lowerThisThreadPriority();

} // namespace mf
