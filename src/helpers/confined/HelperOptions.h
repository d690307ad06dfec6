#pragma once

// The command line both confined helpers (the metafile helper and the decode
// worker) are started with, and the environment they report.

#include <string>

namespace mf::helpers {

struct HelperOptions {
    int fd = 3;
    long memoryMiB = 512;
    long cpuSeconds = 4;  // per picture
    long budgetMs = 2500; // the metafile helper's playback deadline per picture
    // How the program started it: "bubblewrap" (the sandbox's mounts and
    // namespaces hold it; Landlock is added where the kernel has it),
    // "landlock" (Landlock is all there is: without it the helper refuses to
    // work) or "none".
    std::string confinement;
    bool confinementReport = false;
    // The decode worker's decoders: "raster", Qt's format plugins alone (BMP,
    // GIF, JPEG, ICO, PNG, WebP, TIFF); empty, the AVIF, HEIF and JPEG XL
    // libraries too.
    std::string decoders;
    std::string probes; // tried instead of serving, for the tests
    std::string probeRead;

    // `defaults` (or the values above) with what argv sets in place of them.
    static HelperOptions parse(int argc, char** argv, HelperOptions defaults);
    static HelperOptions parse(int argc, char** argv);
};

// The names of the variables this process was started with, comma-separated.
std::string environmentNames();

} // namespace mf::helpers
