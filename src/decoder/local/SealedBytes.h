#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace mf {

// A picture's bytes in a memory file sealed against any change of size or
// content, mapped read-only. The program copies a file into one, checks the
// bytes there and hands the same memory file to a decode worker: what was
// checked is exactly what is decoded, however the file changes meanwhile, and
// the worker maps the bytes rather than reading the file a second time.
class SealedBytes {
public:
    enum class Status {
        Ok,
        Short,  // the file ended before `size` bytes
        Failed, // no memory file could be made, filled or mapped
    };

    SealedBytes() = default;
    ~SealedBytes();
    SealedBytes(SealedBytes&& other) noexcept;
    SealedBytes& operator=(SealedBytes&& other) noexcept;
    SealedBytes(const SealedBytes&) = delete;
    SealedBytes& operator=(const SealedBytes&) = delete;

    // Copies the first `size` bytes (at least one) of the file fd reads,
    // from its start, into a new sealed memory file, which `out` owns.
    static Status copyFile(int fd, qint64 size, SealedBytes& out);
    // Maps the first `size` bytes of a memory file another process sealed
    // (fd stays the caller's). False when fd is not sealed against shrinking,
    // growing and writing, or holds fewer bytes.
    static bool mapSealed(int fd, qint64 size, SealedBytes& out);

    // The memory file, or -1.
    int fd() const { return fd_; }
    QByteArrayView bytes() const { return QByteArrayView(static_cast<const char*>(data_), size_); }

private:
    void release();
    bool map(qint64 size);

    int fd_ = -1;
    bool ownsFd_ = false;
    void* data_ = nullptr;
    qint64 size_ = 0;
};

} // namespace mf
