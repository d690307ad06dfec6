// A decode worker gone bad, for the service's tests: it says hello like the
// real one and then answers each request with the reply its wanted width
// names (for an animation's frames, its box's height less 100), most of them
// malformed, or (asked for a width of 10) with a picture whose pixels report
// what it was handed. A real worker is made to misbehave only by
// code planted in it by a hostile file, which no test can write; this
// stand-in sends what such code could.
#include "helpers/wire/DecodeProtocol.h"
#include "helpers/wire/Greeting.h"
#include "helpers/wire/SocketIo.h"

#include <QImage>

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mf::helpers;

namespace {

int pixels(std::size_t bytes, bool seal)
{
    const int fd = ::memfd_create("fake-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0)
        std::exit(1);
    if (seal && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0)
        std::exit(1);
    return fd;
}

// A batch of frames of a 4x4 canvas, ten frames long, two of them from the
// first frame asked for, but as the case says.
bool frameBatch(int socket, const DecodeRequest& req)
{
    FrameBatchReply r;
    r.imageFormat = QImage::Format_RGB32;
    r.width = r.height = r.canvasWidth = r.canvasHeight = 4;
    r.bytesPerLine = 16;
    r.frameCount = 10;
    r.firstFrame = req.firstFrame;
    r.frames = 2;
    r.delays[0] = 40;
    r.delays[1] = 60;
    std::size_t bytes = 0; // as many as the frames take
    bool seal = true;
    switch (req.height - 100) {
    case 1: // sound
        break;
    case 2:
        seal = false;
        break;
    case 3:
        bytes = 4096; // larger than the frames
        break;
    case 4:
        r.width = 3; // not the canvas fitted to the box
        r.bytesPerLine = 12;
        break;
    case 5:
        r.frames = req.maxFrames + 1; // more than asked for
        break;
    case 6:
        r.frameCount = r.firstFrame + 1; // past the animation's end
        break;
    case 7:
        r.firstFrame = req.firstFrame + 1; // not the frames asked for
        break;
    case 8:
        r.delays[1] = -5;
        break;
    case 9:
        r.magic = kDecodeReplyMagic; // a still picture's reply
        break;
    case 10:
        r.frames = 3; // within the count asked for, beyond the bytes
        break;
    case 11:
        r.frames = 0; // nothing, and yet not the end
        r.delays[0] = r.delays[1] = 0;
        break;
    }
    if (!bytes)
        bytes = std::size_t(r.frames) * std::size_t(r.bytesPerLine) * std::size_t(r.height);
    const int fd = bytes ? pixels(bytes, seal) : -1;
    const bool sent = sendWithFd(socket, &r, sizeof r, fd);
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace

int main(int argc, char** argv)
{
    int socket = 3;
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--fd=", 5))
            socket = std::atoi(argv[i] + 5);
    HelloHeader hello;
    hello.flags = kHelloFiltered;
    if (!writeAll(socket, &hello, sizeof hello))
        return 1;
    while (true) {
        DecodeRequest req;
        int picture = -1;
        if (receiveWithFd(socket, &req, sizeof req, &picture, 0) != ssize_t(sizeof req))
            return 0;
        // What the picture's descriptor is: its seals (-1: not a memory file),
        // its size and its first bytes, as the pixels of a sound reply.
        std::int64_t echo[8] = {::fcntl(picture, F_GET_SEALS), -1};
        struct stat st {};
        if (::fstat(picture, &st) == 0)
            echo[1] = st.st_size;
        if (::pread(picture, echo + 2, sizeof echo - 2 * sizeof echo[0], 0) < 0)
            echo[2] = -1;
        ::close(picture);
        if (req.firstFrame >= 0) {
            if (!frameBatch(socket, req))
                return 0;
            continue;
        }
        DecodeReply r;
        r.kind = 1; // PictureKind::Raster
        r.imageFormat = QImage::Format_RGB32;
        r.width = r.height = r.naturalWidth = r.naturalHeight = 4;
        r.bytesPerLine = 16;
        std::size_t bytes = 64;
        bool seal = true;
        bool send = true;
        const int kind = req.width == 10 ? 10 : req.imageIndex;
        switch (kind) {
        case 1: // sound
            break;
        case 2:
            seal = false;
            break;
        case 3:
            bytes = 4096; // larger than the reply says
            break;
        case 4:
            r.imageFormat = QImage::Format_Indexed8;
            break;
        case 5:
            r.width = r.height = 60000; // within the side limit, beyond the pixel limit
            r.bytesPerLine = 240000;
            bytes = std::size_t(240000) * 60000;
            seal = false;
            break;
        case 6:
            r.error = 12345;
            send = false;
            break;
        case 7:
            r.magic = 0;
            break;
        case 8:
            send = false; // pixels promised, none sent
            break;
        case 9:
            r.kind = 3; // a metafile's kind
            break;
        case 12: // rows longer than four bytes a pixel
            r.bytesPerLine = 20;
            bytes = 80;
            break;
        case 11: // far larger than any picture asked for, within every protocol limit
            r.width = 6103;
            r.height = 4;
            r.bytesPerLine = 6103 * 4;
            bytes = std::size_t(r.bytesPerLine) * 4;
            break;
        }
        int fd = -1;
        if (kind == 10) {
            fd = ::memfd_create("fake-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            if (fd < 0 || ::pwrite(fd, echo, sizeof echo, 0) != ssize_t(sizeof echo) ||
                ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0)
                return 1;
        } else if (send) {
            fd = pixels(bytes, seal);
        }
        if (!sendWithFd(socket, &r, sizeof r, fd))
            return 0;
        if (fd >= 0)
            ::close(fd);
    }
}
