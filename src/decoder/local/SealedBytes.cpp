/*
 * Fills or adopts a sealed memory file and maps its bytes read-only. copyFile creates the file,
 * copies into it, seals it and then maps it; mapSealed takes a descriptor sealed elsewhere, checks
 * it and maps it the same way. Both empty `out` first and leave it empty on failure. The four
 * fields move and reset together, and ownsFd_ decides whether release() closes the descriptor.
 */
#include "decoder/local/SealedBytes.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

namespace {

constexpr int kContentSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Copies `size` bytes from the start of `from` to `to`: in the kernel where it
// can (no pass through this process's memory), else through a buffer.
SealedBytes::Status copyBytes(int from, int to, qint64 size)
{
    // sendfile advances `offset` itself and leaves the file position of `from` alone, so the
    // buffered loop resumes exactly where the kernel copy stopped.
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(to, from, &offset, std::size_t(size - offset));
        if (n > 0)
            continue;
        if (n == 0)
            return SealedBytes::Status::Short;
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return SealedBytes::Status::Failed;
        break; // a file sendfile cannot read: by hand below
    }
    char buffer[64 * 1024];
    while (offset < size) {
        const ssize_t n = ::pread(from, buffer, std::size_t(std::min<qint64>(sizeof buffer, size - offset)), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SealedBytes::Status::Failed;
        if (n == 0)
            return SealedBytes::Status::Short;
        // pwrite may take less than asked: with n = 65536 and a first write of 40000, the next
        // pass writes 25536 bytes from buffer + 40000 at offset + 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer + done, std::size_t(n - done), offset + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return SealedBytes::Status::Failed;
            done += w;
        }
        offset += n;
    }
    return SealedBytes::Status::Ok;
}

} // namespace

SealedBytes::~SealedBytes()
{
    release();
}

SealedBytes::SealedBytes(SealedBytes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), ownsFd_(std::exchange(other.ownsFd_, false)),
      data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

SealedBytes& SealedBytes::operator=(SealedBytes&& other) noexcept
{
    if (this != &other) {
        // Must precede the assignments, or the old mapping and an owned descriptor would leak.
        release();
        fd_ = std::exchange(other.fd_, -1);
        ownsFd_ = std::exchange(other.ownsFd_, false);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SealedBytes::release()
{
    // munmap needs the mapped length, so size_ is cleared only afterwards.
    if (data_)
        ::munmap(data_, std::size_t(size_));
    if (ownsFd_ && fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    data_ = nullptr;
    size_ = 0;
}

bool SealedBytes::map(qint64 size)
{
    // Populated at once: the checks walk every page anyway.
    void* p = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (p == MAP_FAILED)
        return false;
    // Stored only on success: MAP_FAILED is not null, so release() would try to unmap it.
    data_ = p;
    size_ = size;
    return true;
}

SealedBytes::Status SealedBytes::copyFile(int fd, qint64 size, SealedBytes& out)
{
    out.release();
    if (size <= 0)
        return Status::Failed;
    out.fd_ = ::memfd_create("marrowfen-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (out.fd_ < 0)
        return Status::Failed;
    out.ownsFd_ = true;
    // Its size first, so that the copy never grows it page by page.
    if (::ftruncate(out.fd_, off_t(size)) != 0) {
        out.release();
        return Status::Failed;
    }
    if (const Status copied = copyBytes(fd, out.fd_, size); copied != Status::Ok) {
        out.release();
        return copied;
    }
    // Sealing has to follow the copy, as ftruncate and writes fail on a sealed file. F_SEAL_SEAL
    // then fixes the set of seals.
    if (::fcntl(out.fd_, F_ADD_SEALS, kContentSeals | F_SEAL_SEAL) != 0 || !out.map(size)) {
        out.release();
        return Status::Failed;
    }
    return Status::Ok;
}

bool SealedBytes::mapSealed(int fd, qint64 size, SealedBytes& out)
{
    out.release();
    const int seals = ::fcntl(fd, F_GET_SEALS);
    struct stat st {};
    // The seals are tested before fstat: once shrinking is ruled out, a size found large enough
    // stays so.
    if (size <= 0 || seals < 0 || (seals & kContentSeals) != kContentSeals || ::fstat(fd, &st) != 0 ||
        st.st_size < size)
        return false;
    // ownsFd_ is still false after release(), so neither a failed map nor the destructor closes
    // the caller's descriptor.
    out.fd_ = fd;
    if (!out.map(size)) {
        out.release();
        return false;
    }
    return true;
}

} // namespace mf
